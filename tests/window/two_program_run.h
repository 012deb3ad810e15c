// A whole Program command on virtual time through a window's behaviour: a
// monitoring station (device 64) waits in its boot loader, and the package's
// first program is for a panel (device 2), its second the station's.  The
// station does not answer the panel's way in, so pass 1 ends without ISP
// mode and pass 2 programs.
#pragma once

#include <string>

#include "boot_loader.h"
#include "package/block_signature.h"
#include "package_file.h"
#include "run/run_context.h"
#include "run/run_steps.h"
#include "window/main_window_rules.h"
#include "window/window_run_host.h"

namespace isp::test {

class NoPortDialog : public PortDialogView {
  public:
    bool Show(bool) override { return true; }
    bool SlowMode() const override { return false; }
    bool RestartBox() const override { return false; }
    void ClearOptions() override {}
    void ForgetPort() override {}
};

struct TwoProgramRun {
    static constexpr const char* kPanelVersion = "1.05 2008-11-20";
    static constexpr const char* kStationVersion = "1.06 2010-01-01";

    ShellState& state;
    PackageState& package;
    MainWindowRules& rules;
    PackageEnvironment env;
    ScriptedOperator op;
    ScriptedDevice device;
    NoPortDialog portDialog;
    PlainPortChoice port;
    WindowRunHost host{state, rules, portDialog};
    RunContext rc{op,        device, state.link,   package, env, state.session,
                  state.run, host,   std::string()};
    BootLoader boot{device, op.now, ImageKind::Kind137351};
    Bytes station = StationProgram();
    PackageFile file{{ProgramFor(ImageKind::Kind28K, 2, kPanelVersion), station}};

    TwoProgramRun(ShellState& s, PackageState& p, MainWindowRules& r)
        : state(s), package(p), rules(r) {
        env.executablePath = file.Path();
        state.session.AutoMode = true;
        device.SetChosenPort("COM1");
        boot.options =
            OptionBytesReply(0xAA, reinterpret_cast<const uint8_t*>(station.data()) + 137344);
        boot.header = HeaderType3(64, "1.05 2008-11-20");
        rules.SetPortChoice(&port);
        rules.AllEnable();
        rules.SetProgrammingRun([this] { RunProgramming(rc); });
    }

    static Bytes StationProgram() {
        Bytes p = ProgramFor(ImageKind::Kind137351, 64, kStationVersion);
        p[137344] = 0x01;
        FillSignatureTable(ImageKind::Kind137351, reinterpret_cast<uint8_t*>(&p[0]), p.size());
        return p;
    }
};

}  // namespace isp::test
