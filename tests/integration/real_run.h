// The run itself, as the programs call it, over the tool's own serial port
// opened through the emulator's port folder, with the console operator on
// real time: an unattended run of the package's first program, as
// "isp 7 FULLAUTO" makes it.  A test calls RunProgramming on rc, or the
// run's first steps to bring the link up for link-level work.
#pragma once

#include <sstream>
#include <string>

#include "package_file.h"
#include "platform/console_operator.h"
#include "run/run_context.h"
#include "scripted_run_window.h"
#include "serial/serial_port.h"
#include "sim_process.h"

namespace isp::integration {

inline serial::PortEnvironment FolderEnvironment(const std::string& portDir) {
    serial::PortEnvironment env;
    env.portDir = portDir;
    env.lockDir.clear();  // pseudo-terminals take no lock files
    return env;
}

struct RealRun {
    std::ostringstream log;
    ConsoleOperator op{log};
    serial::SerialPort port;
    LinkState linkState;
    PackageState package;
    PackageEnvironment env;
    SessionState session;
    RunState run;
    test::ScriptedRunWindow window{port};
    test::PackageFile file;
    RunContext rc{op, port, linkState, package, env, session, run, window, std::string()};

    RealRun(const test::SimProcess& sim, const Bytes& program)
        : port(op, FolderEnvironment(sim.Folder())), file({program}) {
        env.executablePath = file.Path();
        package.ProgramIndex = 1;  // the package's first program
        session.AutoMode = true;
        session.FullAuto = true;
        port.ListPorts();
        port.SetChosenPort(test::SimProcess::kPortName);
        window.portToChoose = test::SimProcess::kPortName;
    }

    std::string Log() const { return log.str(); }
    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }
};

}  // namespace isp::integration
