// Whole Program commands through the window's behaviour: each pass shows
// the program it loaded from its load on, so the pass that programs shows
// its own program, not the one tried before it; the PC is kept from sleeping
// for the whole command and from ending the session while writing, and both
// are let go however the command ends.
#include <gtest/gtest.h>

#include "protocol/command_table.h"
#include "scripted_view.h"
#include "two_program_run.h"
#include "window/window_layout.h"

namespace isp::test {
namespace {

// Records the labels shown and the holds taken and let go, in order, and
// the label when the window is disabled for erasing, programming and
// verifying.
class RecordingView : public ScriptedView {
  public:
    void SetLabel(const std::string& text) override {
        labels.push_back(text);
        ScriptedView::SetLabel(text);
    }
    void SetWindowEnabled(bool enabled) override {
        if (!enabled) labelWhileWriting.push_back(label);
        ScriptedView::SetWindowEnabled(enabled);
    }
    void HoldSleep(bool held) override { Note(sleepHeld, held, "sleep"); }
    void HoldShutdown(bool held) override { Note(shutdownHeld, held, "shutdown"); }

    std::vector<std::string> labels;
    std::vector<std::string> labelWhileWriting;
    std::vector<std::string> holds;  // "sleep on", "shutdown off", ...
    bool sleepHeld = false, shutdownHeld = false;

  private:
    void Note(bool& state, bool held, const char* what) {
        if (state != held) holds.push_back(std::string(what) + (held ? " on" : " off"));
        state = held;
    }
};

struct WindowRun {
    ShellState state;
    PackageState package;
    RecordingView view;
    MainWindowRules rules{state, package, view};
    TwoProgramRun run{state, package, rules};
};

bool Shows(const std::string& label, const char* version) {
    return label.find(std::string(" v") + version) != std::string::npos;
}

TEST(ProgramCommandRun, ThePassThatProgramsShowsItsOwnProgram) {
    WindowRun w;
    w.rules.ProgramClicked();
    EXPECT_EQ(w.state.session.SessionResult, 6);
    EXPECT_EQ(w.package.ProgramIndex, 2);
    ASSERT_EQ(w.view.labelWhileWriting.size(), 1u);
    EXPECT_TRUE(Shows(w.view.labelWhileWriting[0], TwoProgramRun::kStationVersion))
        << w.view.labelWhileWriting[0];
    EXPECT_EQ(w.view.labelWhileWriting[0], LabelText(w.package.programLabel));
    // Pass 1 showed the panel's program from its load on.
    ASSERT_FALSE(w.view.labels.empty());
    EXPECT_TRUE(Shows(w.view.labels.front(), TwoProgramRun::kPanelVersion))
        << w.view.labels.front();
}

TEST(ProgramCommandRun, SleepIsHeldForTheCommandAndShutdownWhileWriting) {
    struct Case {
        const char* name;
        bool deviceAnswers;
        bool writesAcknowledged;
        int result;
        std::vector<std::string> holds;
    };
    const std::vector<Case> cases = {
        {"programmed", true, true, 6, {"sleep on", "shutdown on", "shutdown off", "sleep off"}},
        {"no device answers", false, true, 3, {"sleep on", "sleep off"}},
        {"a write fails", true, false, 4, {"sleep on", "shutdown on", "shutdown off", "sleep off"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRun w;
        if (!c.deviceAnswers) w.run.boot.ready = "?";
        if (!c.writesAcknowledged) w.run.boot.scripted[opcode::kWriteBlock].assign(1000, Bytes());
        // Shut-down is held exactly while the window takes no input.
        bool shutdownOnlyWhileDisabled = true;
        w.run.op.onPump = [&] {
            if (w.view.shutdownHeld != !w.view.windowEnabled) shutdownOnlyWhileDisabled = false;
        };
        w.rules.ProgramClicked();
        EXPECT_EQ(w.state.session.SessionResult, c.result);
        EXPECT_EQ(w.view.holds, c.holds);
        EXPECT_TRUE(shutdownOnlyWhileDisabled);
    }
}

}  // namespace
}  // namespace isp::test
