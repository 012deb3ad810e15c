/*
 * Drives the main window's behaviour against a recording view and checks what a user would see:
 * texts, button states, port choice, keys, closing, holds and title. The fixture joins the rules
 * to one shared state, package and view, so a test sets fields there, calls a rule and reads the
 * outcome back from the same objects. Runs are short lambdas passed to SetProgrammingRun, which
 * stand where the real programming would be. Most tests loop over a case table on one fixture, so
 * what one case leaves behind is reset or overwritten before the next is judged. The last test
 * puts a run host over the same rules and a scripted port dialog.
 */
#include "window/main_window_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "scripted_view.h"
#include "window/window_run_host.h"

namespace isp {
namespace {

class MainWindowRulesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rules.SetPortChoice(&port);
        rules.FormCreate();
    }
    // Indexing the map adds a default entry for a button that was not drawn yet, and that default
    // is enabled with an empty icon.
    const ScriptedView::ButtonLook& Look(WindowButton b) { return view.buttons[b]; }

    ShellState state;
    PackageState package;
    ScriptedView view;
    PlainPortChoice port;
    // Declared last because it is built from the three objects above, which must exist before it
    // and outlive it.
    MainWindowRules rules{state, package, view};
};

TEST_F(MainWindowRulesTest, CreationSetsTitleTextsHintsPanelsAndPlacement) {
    EXPECT_EQ(view.title, "ISP");
    EXPECT_EQ(view.boxes[WindowCheckBox::ManualProgramSelect].text, "&Manual program select");
    EXPECT_EQ(view.boxes[WindowCheckBox::DoNotScan].text, "Do &not scan COM ports");
    EXPECT_EQ(Look(WindowButton::Program).hint, "Program (Ctrl+P)");
    EXPECT_EQ(Look(WindowButton::Stop).hint, "Stop (ESC)");
    EXPECT_EQ(view.panels[0], " ISP version 1.0");
    EXPECT_EQ(view.panels[1], " ");
    // 1024 x 768 screen, 662 x 321 window: centred, then 120 pixels higher.
    EXPECT_EQ(view.frame.left, 181);
    // The free height is 768 - 321 = 447, half of it in whole pixels is 223, and 120 less gives
    // 103.
    EXPECT_EQ(view.frame.top, 103);
}

TEST_F(MainWindowRulesTest, IdleAndBusyStates) {
    struct Case {
        const char* name;
        std::function<void()> enter;
        bool multi;
        bool program, stop;   // enabled, with the active picture
        bool manual, noScan;  // visible
    };
    const std::vector<Case> cases = {
        {"idle, one program", [&] { rules.AllEnable(); }, false, true, false, false, true},
        {"idle, several", [&] { rules.AllEnable(); }, true, true, false, true, true},
        {"busy, Stop allowed", [&] { rules.AllDisable(false); }, true, false, true, false, false},
        {"busy, no Stop", [&] { rules.AllDisable(true); }, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        package.MultiProgram = c.multi;
        // Both flags are raised first, so finding them down afterwards proves that entering the
        // state cleared them.
        state.link.AbortFlag = true;
        state.link.StopRequest = true;
        const int passes = view.passes;
        c.enter();
        EXPECT_EQ(Look(WindowButton::Program).enabled, c.program) << c.name;
        EXPECT_EQ(Look(WindowButton::Program).icon, c.program ? "IA_prog" : "II_prog") << c.name;
        EXPECT_EQ(Look(WindowButton::Stop).enabled, c.stop) << c.name;
        EXPECT_EQ(Look(WindowButton::Stop).icon, c.stop ? "IA_stop" : "II_stop") << c.name;
        // The rules' own answer must agree with what was drawn, since the two are read from
        // different places.
        EXPECT_EQ(rules.ButtonEnabled(WindowButton::Program), c.program) << c.name;
        EXPECT_EQ(rules.ButtonEnabled(WindowButton::Stop), c.stop) << c.name;
        EXPECT_EQ(view.boxes[WindowCheckBox::ManualProgramSelect].visible, c.manual) << c.name;
        EXPECT_EQ(view.boxes[WindowCheckBox::DoNotScan].visible, c.noScan) << c.name;
        // The change shows at once, and a new state starts without stop flags.
        EXPECT_GT(view.passes, passes) << c.name;
        EXPECT_FALSE(state.link.AbortFlag || state.link.StopRequest) << c.name;
    }
    // A button that was never drawn reads as enabled here, so this passes only if the rules
    // disabled Open themselves.
    EXPECT_FALSE(Look(WindowButton::Open).enabled);
}

// Results 4, 5 and 6 keep the port and the others drop it; a stop request drops it even with
// result 6.
TEST_F(MainWindowRulesTest, OnlyARunThatReachedIspModeUnstoppedKeepsItsPort) {
    struct Case {
        int32_t result;
        bool stopped;
        bool kept;
    };
    const std::vector<Case> cases = {{0, false, false}, {1, false, false}, {3, false, false},
                                     {4, false, true},  {5, false, true},  {6, false, true},
                                     {6, true, false},  {7, false, false}};
    for (const Case& c : cases) {
        // Port and panel are filled again for each case, because a case that drops the port
        // empties both.
        port.SetChosenPort("COM7");
        view.panels[1] = " COM7";
        // Result and stop request must be in place before AllEnable, which decides about the port
        // from them and also clears the request.
        state.session.SessionResult = c.result;
        state.link.StopRequest = c.stopped;
        rules.AllEnable();
        const std::string name = std::to_string(c.result) + (c.stopped ? " stopped" : "");
        EXPECT_EQ(port.ChosenPort(), c.kept ? "COM7" : "") << name;
        EXPECT_EQ(view.panels[1], c.kept ? " COM7" : " ") << name;
    }
}

TEST_F(MainWindowRulesTest, KeysFollowTheButtonsWhileTheWindowTakesInput) {
    enum State { Idle, BusyStop, BusyNoStop };
    struct Case {
        const char* name;
        State state;
        bool windowEnabled;
        int key;
        // A key can be taken without effect: ESC while idle is taken but stops nothing, and Ctrl+P
        // during a wait is taken but starts no second run.
        bool taken, runs, stops;
    };
    const std::vector<Case> cases = {
        {"Ctrl+P idle", Idle, true, 16, true, true, false},
        {"ESC idle", Idle, true, 27, true, false, false},
        {"Ctrl+O idle", Idle, true, 15, false, false, false},
        {"letter idle", Idle, true, 'p', false, false, false},
        {"ESC waiting", BusyStop, true, 27, true, false, true},
        {"Ctrl+P waiting", BusyStop, true, 16, true, false, false},
        {"ESC no Stop", BusyNoStop, true, 27, true, false, false},
        {"ESC, window disabled", BusyStop, false, 27, false, false, false},
        {"Ctrl+P, window disabled", Idle, false, 16, false, false, false},
    };
    for (const Case& c : cases) {
        int runs = 0;
        // Set anew for each case because the lambda holds a reference to this iteration's counter.
        rules.SetProgrammingRun([&] { ++runs; });
        if (c.state == Idle) rules.AllEnable();
        if (c.state != Idle) rules.AllDisable(c.state == BusyNoStop);
        // Written straight into the view after the state change, so PreviewKey meets exactly the
        // combination the case names.
        view.windowEnabled = c.windowEnabled;
        EXPECT_EQ(rules.PreviewKey(c.key), c.taken) << c.name;
        EXPECT_EQ(runs, c.runs ? 1 : 0) << c.name;
        EXPECT_EQ(state.link.StopRequest, c.stops) << c.name;
        state.link.StopRequest = false;
        view.windowEnabled = true;
    }
}

// Of the four combinations only the idle, enabled window may close; either condition alone is
// enough to refuse.
TEST_F(MainWindowRulesTest, CloseIsRefusedWhileStopIsEnabledOrTheWindowIsDisabled) {
    struct Case {
        bool busyWithStop;
        bool windowEnabled;
        bool mayClose;
    };
    for (const Case& c : {Case{false, true, true}, Case{true, true, false},
                          Case{false, false, false}, Case{true, false, false}}) {
        if (c.busyWithStop) {
            rules.AllDisable(false);
        } else {
            rules.AllEnable();
        }
        view.windowEnabled = c.windowEnabled;
        EXPECT_EQ(rules.MayClose(), c.mayClose) << c.busyWithStop << c.windowEnabled;
    }
}

TEST_F(MainWindowRulesTest, ProgramCommandShowsTheLoadedLabelAndLeavesTheWindowUsable) {
    rules.AllEnable();
    // This run leaves everything locked and a wait unfinished, so the checks after it show what
    // ProgramClicked itself puts right.
    rules.SetProgrammingRun([&] {
        rules.AllDisable(true);
        rules.DisableWindow();
        package.programLabel = "Orla 30 panel\r\n1.05";
        state.session.SessionResult = 4;
        state.link.WaitBudget = 300;  // ended inside a wait
    });
    rules.ProgramClicked();
    // The carriage return is gone, leaving a bare line feed between the label's two lines.
    EXPECT_EQ(view.label, "Orla 30 panel\n1.05");
    // The view appends each status to its log, so the exact match also shows that no other status
    // was written.
    EXPECT_EQ(view.log, "?/4");
    EXPECT_TRUE(view.windowEnabled);
    EXPECT_TRUE(rules.ButtonEnabled(WindowButton::Program));
    EXPECT_FALSE(rules.ButtonEnabled(WindowButton::Stop));
}

// The PC is kept awake for the whole Program command and the session from
// ending only while the device is written, however the passes end.
TEST_F(MainWindowRulesTest, SleepIsHeldForTheCommandAndShutdownOnlyWhileWriting) {
    struct Case {
        const char* name;
        std::vector<int> passes;  // per pass: 0 no write, 1 write that ends, 2 write that fails
        std::string holds;
    };
    const std::vector<Case> cases = {
        {"no device answers", {0, 0}, "sleep+ shutdown- sleep- "},
        {"the second program writes", {0, 1}, "sleep+ shutdown+ shutdown- sleep- "},
        {"the write fails", {2}, "sleep+ shutdown+ shutdown- sleep- "},
    };
    for (const Case& c : cases) {
        view.holds.clear();
        package.DeviceCode = 1;
        package.ProgramIndex = 0;
        // Counts the passes across one command; a pass too many would index past the end of the
        // case's list.
        size_t pass = 0;
        rules.AllEnable();
        rules.SetProgrammingRun([&] {
            const int kind = c.passes[pass++];
            rules.AllDisable(false);
            // DisableWindow marks the start of writing, and it is the call that takes the shutdown
            // hold.
            if (kind != 0) rules.DisableWindow();
            // Another pass only after one that found no device.
            state.session.SessionResult = kind == 0 ? 3 : kind == 1 ? 6 : 4;
            // Result 3 alone leads to another pass; with ProgramIndex at 0 as well the command
            // ends. For {0, 0} the first pass leaves the index alone and the second clears it,
            // giving two passes.
            if (pass == c.passes.size() && kind == 0) package.ProgramIndex = 0;
        });
        rules.ProgramClicked();
        EXPECT_EQ(pass, c.passes.size()) << c.name;
        EXPECT_EQ(view.holds, c.holds) << c.name;
        EXPECT_TRUE(view.windowEnabled) << c.name;
    }

    // An unattended run takes no input from its start, but only its write
    // keeps the session from ending.
    view.holds.clear();
    // Unlike DisableWindow, this locks the window without taking a hold, so the record stays
    // empty.
    rules.DisableInput();
    EXPECT_FALSE(view.windowEnabled);
    EXPECT_EQ(view.holds, "");
}

TEST_F(MainWindowRulesTest, TitleFollowsTheLogAndQuitEndsTheLoop) {
    rules.SetTitle(false, "Device");
    EXPECT_EQ(view.title, "ISP - Device");
    rules.SetTitle(true, "");
    EXPECT_EQ(view.title, "ISP");
    // Quitting both sets the shared flag, which other code can test, and ends the view's message
    // loop once.
    rules.QuitApplication();
    EXPECT_TRUE(state.QuitRequested);
    EXPECT_EQ(view.quits, 1);
}

// The port dialog as the run sees it.
class ScriptedPortDialog : public PortDialogView {
  public:
    bool Show(bool skipScan) override {
        // Keeps the argument of each showing, so the length of the list also tells how often the
        // dialog appeared.
        shown.push_back(skipScan);
        return answer;
    }
    bool SlowMode() const override { return slow; }
    bool RestartBox() const override { return restart; }
    void ClearOptions() override { slow = restart = false; }
    void ForgetPort() override { ++forgets; }

    std::vector<bool> shown;
    bool answer = true;
    // Both options start set, so a test can see them being cleared.
    bool slow = true, restart = true;
    int forgets = 0;
};

TEST_F(MainWindowRulesTest, RunHostReadsTheBoxesAndClearsThemWhenThePortDialogIsCancelled) {
    ScriptedPortDialog dialog;
    // The host reaches the check boxes through the rules and the slow and restart options through
    // the dialog, so cancelling has to clear both places.
    WindowRunHost host(state, rules, dialog);
    view.boxes[WindowCheckBox::ManualProgramSelect].checked = true;
    view.boxes[WindowCheckBox::DoNotScan].checked = true;
    EXPECT_TRUE(host.ManualProgramSelect() && host.DoNotScan());
    EXPECT_TRUE(host.SlowMode() && host.RestartBox());
    EXPECT_TRUE(host.ChoosePort(true));

    host.PortDialogCancelled();
    EXPECT_FALSE(host.ManualProgramSelect() || host.SlowMode() || host.RestartBox());
    EXPECT_TRUE(host.DoNotScan());  // steers the scan, not the run
    EXPECT_EQ(dialog.forgets, 1);

    // Once the application was asked to end, no dialog shows.
    state.QuitRequested = true;
    EXPECT_FALSE(host.ChoosePort(false));
    // Still the single entry from the first ChoosePort(true): the refused call returned false
    // without reaching the dialog, whose scripted answer is true.
    EXPECT_EQ(dialog.shown, std::vector<bool>{true});
}

}  // namespace
}  // namespace isp
