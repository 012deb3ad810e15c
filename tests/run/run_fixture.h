// A programming run on virtual time against a scripted device: the run's
// context over a scripted operator, device and window, with a loaded program
// set up directly in the package state.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "link_fixture.h"
#include "run/run_context.h"
#include "scripted_run_window.h"

namespace isp::test {

struct RunFixture {
    ScriptedOperator op;
    ScriptedDevice device;
    LinkState linkState;
    PackageState package;
    PackageEnvironment env;
    SessionState session;
    RunState run;
    ScriptedRunWindow window{device};
    RunContext rc{op, device, linkState, package, env, session, run, window, std::string()};

    // A program of the given kind for the given device, already loaded.
    explicit RunFixture(ImageKind kind = ImageKind::Kind32K, uint8_t deviceCode = 1) {
        Load(kind, deviceCode);
        device.SetChosenPort("COM1");
        session.SessionResult = 3;
    }

    void Load(ImageKind kind, uint8_t deviceCode) {
        package.ImageKind = kind;
        package.DeviceCode = deviceCode;
        package.LoadedPath = "/proc/self/exe";
        package.ProgramIndex = 1;
        rc.LoadedProgramChanged();
    }

    // The log as "text|status" lines, for readable expectations.
    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        for (const auto& l : op.log)
            lines.push_back(l.status.empty() ? l.text : l.text + "|" + l.status);
        return lines;
    }
    bool LogHas(const std::string& text) const {
        for (const auto& l : op.log)
            if (l.text == text) return true;
        return false;
    }
};

}  // namespace isp::test
