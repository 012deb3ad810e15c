// The program label during whole runs of the Program command on virtual
// time: each pass shows the program it loaded from its load on, so the pass
// that programs shows its own program, not the one tried before it.
#include <gtest/gtest.h>

#include "boot_loader.h"
#include "package/block_signature.h"
#include "package_file.h"
#include "run/run_context.h"
#include "run/run_steps.h"
#include "scripted_view.h"
#include "window/main_window_rules.h"
#include "window/window_layout.h"
#include "window/window_run_host.h"

namespace isp::test {
namespace {

// Records the label when the window is disabled for erasing, programming
// and verifying.
class LabelRecordingView : public ScriptedView {
  public:
    void SetLabel(const std::string& text) override {
        labels.push_back(text);
        ScriptedView::SetLabel(text);
    }
    void SetWindowEnabled(bool enabled) override {
        if (!enabled) labelWhileWriting.push_back(label);
        ScriptedView::SetWindowEnabled(enabled);
    }
    std::vector<std::string> labels;
    std::vector<std::string> labelWhileWriting;
};

class NoPortDialog : public PortDialogView {
  public:
    bool Show(bool) override { return true; }
    bool SlowMode() const override { return false; }
    bool RestartBox() const override { return false; }
    void ClearOptions() override {}
    void ForgetPort() override {}
};

// A monitoring station (device 64) waiting in its boot loader, and a package
// whose first program is for a panel (device 2) and whose second is the
// station's.  The station does not answer the panel's way in.
struct TwoProgramRun {
    ShellState state;
    PackageState package;
    PackageEnvironment env;
    ScriptedOperator op;
    ScriptedDevice device;
    LabelRecordingView view;
    NoPortDialog portDialog;
    PlainPortChoice port;
    MainWindowRules rules{state, package, view};
    WindowRunHost host{state, rules, portDialog};
    RunContext rc{op,        device, state.link,   package, env, state.session,
                  state.run, host,   std::string()};
    BootLoader boot{device, op.now, ImageKind::Kind137351};
    Bytes station = StationProgram();
    PackageFile file{{ProgramFor(ImageKind::Kind28K, 2, "1.05 2008-11-20"), station}};

    TwoProgramRun() {
        env.executablePath = file.Path();
        state.session.AutoMode = true;
        device.SetChosenPort("COM1");
        boot.options =
            OptionBytesReply(0xAA, reinterpret_cast<const uint8_t*>(station.data()) + 137344);
        boot.header = HeaderType3(64, "1.05 2008-11-20");
        rules.SetPortChoice(&port);
        rules.FormCreate();
        rules.AllEnable();
        rules.SetProgrammingRun([this] { RunProgramming(rc); });
    }

    static Bytes StationProgram() {
        Bytes p = ProgramFor(ImageKind::Kind137351, 64, "1.06 2010-01-01");
        p[137344] = 0x01;
        FillSignatureTable(ImageKind::Kind137351, reinterpret_cast<uint8_t*>(&p[0]), p.size());
        return p;
    }
};

TEST(LabelDuringRun, ThePassThatProgramsShowsItsOwnProgram) {
    TwoProgramRun r;
    r.rules.ProgramClicked();
    EXPECT_EQ(r.state.session.SessionResult, 6);
    EXPECT_EQ(r.package.ProgramIndex, 2);
    ASSERT_EQ(r.view.labelWhileWriting.size(), 1u);
    const std::string& label = r.view.labelWhileWriting[0];
    EXPECT_NE(label.find("1.06"), std::string::npos) << label;
    EXPECT_EQ(label.find("1.05"), std::string::npos) << label;
    EXPECT_EQ(label, LabelText(r.package.programLabel));
    // Pass 1 showed the panel's program from its load on.
    ASSERT_FALSE(r.view.labels.empty());
    EXPECT_NE(r.view.labels.front().find("1.05"), std::string::npos) << r.view.labels.front();
}

}  // namespace
}  // namespace isp::test
