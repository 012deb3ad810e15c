/*
 * Exercises the main window alone with a substitute for the programming run, then the whole
 * application started from a temporary package file. SetProgrammingRun installs a lambda that
 * ProgramClicked, the Program button, Ctrl+P or a start-up command line calls, so a test can look
 * at the window from inside a running command. AllEnable and AllDisable switch between idle and
 * busy, and the tests read the result from the buttons, check boxes and port panel. Stop and the
 * run communicate through the flags in state.link, and the run reports its outcome in
 * state.session.SessionResult, which AllEnable reads afterwards.
 */
#include "qt_app/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "qt_app/qt_application.h"
#include "test_package.h"

namespace isp {
namespace {

class MainWindowTest : public ::testing::Test {
  protected:
    // The window must be shown, since isVisible() is false for a child of a hidden window and the
    // check box tests would then prove nothing.
    void SetUp() override {
        window.SetPortChoice(&port);
        window.show();
    }
    // Tests the enabled state and the picture together, because they are separate properties and a
    // button could accept clicks while showing its inactive picture.
    bool ProgramActive() const {
        return window.Iprogram->isEnabled() && window.Iprogram->PictureName() == "IA_prog";
    }
    bool StopActive() const {
        return window.Istop->isEnabled() && window.Istop->PictureName() == "IA_stop";
    }

    // The window refers to the state and package and is handed a pointer to `port`, so all three
    // are declared before it and outlive it.
    ShellState state;
    PackageState package;
    PlainPortChoice port;
    MainWindow window{state, package};
};

TEST_F(MainWindowTest, CreationSetsSizeCaptionHintsAndPlacement) {
    EXPECT_EQ(window.size(), QSize(656, 292));
    EXPECT_EQ(window.windowTitle(), "ISP");
    EXPECT_EQ(window.Iprogram->toolTip(), "Program (Ctrl+P)");
    EXPECT_EQ(window.Istop->toolTip(), "Stop (ESC)");
    EXPECT_EQ(window.CBman->text(), "&Manual program select");
    EXPECT_EQ(window.CBdonotscan->text(), "Do &not scan COM ports");
    EXPECT_EQ(window.statusLog->geometry(), QRect(8, 52, 640, 208));
    EXPECT_EQ(window.programLabel->geometry(), QRect(128, 7, 520, 33));
    EXPECT_EQ(window.Iprogram->geometry(), QRect(48, 8, 31, 31));
    EXPECT_EQ(window.Istop->geometry(), QRect(88, 8, 31, 31));
    // Centred across, and 120 pixels above the centre vertically, but not beyond the top or left
    // edge. On a 1920 x 1080 screen that gives x = 632 and y = 394 - 120 = 274; at a height of 480
    // the centred top is 94, so y becomes 0.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    int top = (screen.height() - 292) / 2;
    top = top < 120 ? 0 : top - 120;
    EXPECT_EQ(window.pos(), QPoint(std::max((screen.width() - 656) / 2, 0), top));
}

TEST_F(MainWindowTest, StatesOfAllEnableAndAllDisable) {
    struct Case {
        const char* name;
        std::function<void()> enter;
        bool multi, program, stop, man, noscan;
    };
    // Both busy cases have several programs, so the hidden manual check box comes from being busy
    // and not from a single-program package.
    const std::vector<Case> cases = {
        {"idle, one program", [&] { window.AllEnable(); }, false, true, false, false, true},
        {"idle, several", [&] { window.AllEnable(); }, true, true, false, true, true},
        {"busy, Stop allowed", [&] { window.AllDisable(false); }, true, false, true, false, false},
        {"busy, no Stop", [&] { window.AllDisable(true); }, true, false, false, false, false},
    };
    for (const auto& c : cases) {
        package.MultiProgram = c.multi;
        // Set before every case so that the last check shows that entering either state clears
        // both flags.
        state.link.AbortFlag = state.link.StopRequest = true;
        c.enter();
        EXPECT_EQ(ProgramActive(), c.program) << c.name;
        EXPECT_EQ(StopActive(), c.stop) << c.name;
        // An inactive Stop must be disabled and show its own inactive picture; testing for "not
        // active" alone would accept a mixture of the two.
        EXPECT_EQ(!window.Istop->isEnabled() && window.Istop->PictureName() == "II_stop", !c.stop)
            << c.name;
        EXPECT_EQ(window.CBman->isVisible(), c.man) << c.name;
        EXPECT_EQ(window.CBdonotscan->isVisible(), c.noscan) << c.name;
        EXPECT_FALSE(state.link.AbortFlag || state.link.StopRequest) << c.name;
    }
}

TEST_F(MainWindowTest, AllEnableKeepsThePortOnlyAfterIspModeWithoutStop) {
    struct Case {
        int32_t result;
        bool stopped, kept;
    };
    // Results 4, 5 and 6 keep the port, 0 and 3 drop it, and a stop drops it even with 6.
    // AllEnable also clears StopRequest, so it has to take the flag into account before resetting
    // it.
    for (const Case& c : std::vector<Case>{{0, false, false},
                                           {3, false, false},
                                           {4, false, true},
                                           {5, false, true},
                                           {6, false, true},
                                           {6, true, false}}) {
        port.SetChosenPort("COM3");
        window.SetPortPanel(" COM3");
        state.session.SessionResult = c.result;
        state.link.StopRequest = c.stopped;
        window.AllEnable();
        EXPECT_EQ(port.ChosenPort(), c.kept ? "COM3" : "") << c.result << c.stopped;
        // A dropped port leaves one blank in the panel, not an empty text.
        EXPECT_EQ(window.Panel1->text(), c.kept ? " COM3" : " ") << c.result;
    }
}

TEST_F(MainWindowTest, CloseIsRefusedWhileARunCanBeStoppedAndEscStopsIt) {
    bool closedDuringRun = true;
    int pumps = 0;
    window.AllEnable();
    // Stands in for a run that waits on a device. The queued timer fires from the processEvents
    // loop below, tries to close the window and then presses ESC, which must set AbortFlag and so
    // end the loop.
    window.SetProgrammingRun([&] {
        window.AllDisable(false);
        state.session.SessionResult = 3;
        // Any value but 0 will do; it makes the later check for 0 show that the budget was
        // cleared.
        state.link.WaitBudget = 1000;
        QTimer::singleShot(0, [&] {
            closedDuringRun = window.close();
            QTest::keyClick(&window, Qt::Key_Escape);
        });
        // The run's wait: lets the window work until Stop ends it.
        while (!state.link.AbortFlag && ++pumps < 10000) QApplication::processEvents();
    });
    QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);
    EXPECT_FALSE(closedDuringRun);
    EXPECT_LT(pumps, 10000);
    EXPECT_EQ(state.session.SessionResult, 3);  // the stopped run's value stays
    EXPECT_EQ(state.link.WaitBudget, 0u);
    EXPECT_TRUE(ProgramActive());
    EXPECT_TRUE(window.close());
}

TEST_F(MainWindowTest, CloseIsRefusedWhileTheWindowIsDisabled) {
    // An unattended run, or programming, disables the whole window with Stop
    // inactive: the window must not close under the running command.
    bool closedDuringRun = true;
    window.AllEnable();
    window.SetProgrammingRun([&] {
        window.AllDisable(true);
        window.setEnabled(false);
        closedDuringRun = window.close();
    });
    // The run leaves the window disabled, so the checks after this call also show that
    // ProgramClicked enables it again once the run returns.
    window.ProgramClicked();
    EXPECT_FALSE(closedDuringRun);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isEnabled());
    EXPECT_TRUE(window.close());
}

TEST_F(MainWindowTest, KeyboardShortcutsFollowTheButtons) {
    int runs = 0;
    window.SetProgrammingRun([&] { ++runs; });
    window.AllEnable();
    // Ctrl+O starts no run, so the count is still 0 here.
    QTest::keyClick(window.CBdonotscan, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(runs, 0);
    // The window sees the key before the focused check box does.
    window.CBdonotscan->setFocus();
    QTest::keyClick(window.CBdonotscan, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(runs, 1);

    // After a start-up without a usable program only closing works.
    window.AllDisable(true);
    // With Program and Stop both inactive, neither the shortcuts nor a click may get through: the
    // count stays at 1 and ESC leaves StopRequest alone.
    QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_Escape);
    QTest::mouseClick(window.Iprogram, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(state.link.StopRequest);
    EXPECT_TRUE(window.close());
}

TEST_F(MainWindowTest, ClickRunsTheCommandOnlyWhileEnabled) {
    int runs = 0;
    window.SetProgrammingRun([&] { ++runs; });
    window.AllEnable();
    QTest::mouseClick(window.Iprogram, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    // Busy with Stop allowed: the same click on Program is now ignored, while Stop takes its
    // click.
    window.AllDisable(false);
    QTest::mouseClick(window.Iprogram, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    QTest::mouseClick(window.Istop, Qt::LeftButton);
    EXPECT_TRUE(state.link.StopRequest);
}

TEST_F(MainWindowTest, LabelShowsTheProgramTheRunLoaded) {
    // The run changes only the package; the new label must reach the window through
    // ProgramClicked. The carriage return of the package's line break does not appear in the
    // label.
    window.SetProgrammingRun([&] {
        package.programLabel = "Orla 30 panel\r\n1.05";
        state.session.SessionResult = 6;
    });
    window.AllEnable();
    window.ProgramClicked();
    EXPECT_EQ(window.programLabel->text(), "Orla 30 panel\n1.05");
}

// During a Program command the window takes only ESC; other keys are kept
// for the port dialog, and dropped when the command ends.
TEST_F(MainWindowTest, KeysTypedDuringACommandAreKeptForThePortDialog) {
    std::vector<std::string> kept;
    window.SetProgrammingRun([&] {
        window.AllDisable(false);
        QTest::keyClick(window.statusLog, Qt::Key_7);
        QTest::keyClick(window.statusLog, Qt::Key_Return);
        QTest::keyClick(window.statusLog, Qt::Key_Escape);  // Stop, not kept
        // Takes the keys in the order typed, here "7" and then Return, whose text is "\r".
        for (const auto& key : window.TakeTypedAhead()) kept.push_back(key->text().toStdString());
        QTest::keyClick(window.statusLog, Qt::Key_8);  // never taken
        state.session.SessionResult = 4;
    });
    window.AllEnable();
    window.ProgramClicked();
    EXPECT_EQ(kept, (std::vector<std::string>{"7", "\r"}));
    // The 8 typed after the keys were taken must be gone once the command has ended, or it would
    // turn up in a later port dialog.
    EXPECT_TRUE(window.TakeTypedAhead().empty());
    EXPECT_TRUE(state.session.SessionResult == 4);
    // Idle, keys go where they always went.
    QTest::keyClick(window.statusLog, Qt::Key_9);
    EXPECT_TRUE(window.TakeTypedAhead().empty());
}

TEST_F(MainWindowTest, LogChangesShowInTheWindowTitle) {
    window.statusLog->Reset();
    // A line still without a status puts its "Device" into the title; setting the status brings
    // the plain title back.
    window.statusLog->AddLine("Device: Orla");
    EXPECT_EQ(window.windowTitle(), "ISP - Device");
    window.statusLog->SetStatus("ok", 4);
    EXPECT_EQ(window.windowTitle(), "ISP");
}

// Erasing, programming and verifying disable the whole window so that it
// takes no input; the label, the log, the picture buttons and the status bar
// keep their look (the buttons' inactive pictures are their own icons).
TEST_F(MainWindowTest, TheWindowLooksTheSameWhileDisabled) {
    window.programLabel->setText("Orla 30 panel\n1.05");
    window.SetPortPanel(" COM7");
    window.statusLog->Reset();
    window.statusLog->AddLine("Programming");
    window.statusLog->ShowProgress(30, 100, 1);
    // Puts the buttons into their inactive pictures before the first grab, so that the two grabs
    // differ only in the window being disabled.
    window.AllDisable(true);
    const std::vector<std::pair<const char*, QWidget*>> parts = {
        {"label", window.programLabel},    {"log", window.statusLog},
        {"Program", window.Iprogram},      {"Stop", window.Istop},
        {"status bar", window.StatusBar1},
    };
    std::vector<QImage> before;
    for (const auto& part : parts) before.push_back(part.second->grab().toImage());
    window.setEnabled(false);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Confirms that disabling the window reached this part; otherwise equal pictures would say
        // nothing.
        ASSERT_FALSE(parts[i].second->isEnabled()) << parts[i].first;
        EXPECT_EQ(parts[i].second->grab().toImage(), before[i]) << parts[i].first;
    }
    window.setEnabled(true);
}

// A temporary "executable" carrying a package, and the environment that reads it.
struct PackageFile {
    // The "executable" is 64 filler bytes followed by the package, which is enough for reading
    // since nothing here starts it. mkdtemp fills in the X's in place, hence the writable array.
    explicit PackageFile(bool damaged, std::vector<std::string> arguments = {}) {
        char pattern[] = "/tmp/isp-window-test-XXXXXX";
        if (::mkdtemp(pattern)) dir = pattern;
        env.executablePath = dir + "/isp";
        env.markerFilePath = dir + "/test.cfg";
        env.arguments = std::move(arguments);
        test::WriteFileBytes(env.executablePath, Bytes(64, 'x') + test::TestPackage(1, damaged));
    }
    // The file goes first, because rmdir removes only an empty directory.
    ~PackageFile() {
        std::remove(env.executablePath.c_str());
        ::rmdir(dir.c_str());
    }
    std::string dir;
    PackageEnvironment env;
};

// The main window at start-up with a one-program package, written to a file.
TEST(MainWindowScreenshot, StartUpWithOneProgram) {
    // Declared before the application so that the package file is still there for as long as the
    // application exists.
    PackageFile file(false);
    IspApplication isp(file.env, nullptr);
    isp.Start();
    EXPECT_EQ(isp.state.session.SessionResult, 0);
    EXPECT_FALSE(isp.package.LoadedPath.empty());
    EXPECT_TRUE(isp.window->programLabel->text().startsWith("Orla 30 panel\n"));
    EXPECT_TRUE(isp.window->Iprogram->isEnabled());
    EXPECT_FALSE(isp.window->Iopen->isVisible());
    EXPECT_FALSE(isp.window->CBman->isVisible());
    EXPECT_TRUE(isp.window->CBdonotscan->isVisible());
    EXPECT_TRUE(isp.window->grab().save(QString::fromLatin1(ISP_SCREENSHOT)));
}

TEST(StartUp, CommandLineRunUsesItsPortOnceAndOnlyTheFirstRunIsUnattended) {
    struct Case {
        std::vector<std::string> args;
        bool runs, windowEnabled, autoMode, fullAuto, restoreDefaults;
    };
    // The words are matched without regard to case. An unknown word prevents the run even though
    // the port before it is valid, and a port alone runs with the window enabled.
    const std::vector<Case> cases = {
        {{"3"}, true, true, false, false, false},
        {{"3", "auto"}, true, false, true, false, false},
        {{"12", "FullAutoDefault"}, true, false, true, true, true},
        {{"3", "BOGUS"}, false, true, false, false, false},
    };
    for (const Case& c : cases) {
        const std::string name = c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
        PackageFile file(false, c.args);
        IspApplication isp(file.env, nullptr);
        int runs = 0;
        std::string port;
        bool enabled = false;
        // A copy taken inside the run, because AutoMode is cleared again by the time Start
        // returns.
        SessionState during;
        // Must be installed before Start, which itself carries out the command line's run.
        isp.SetProgrammingRun([&] {
            ++runs;
            port = isp.port->ChosenPort();
            enabled = isp.window->isEnabled();
            during = isp.state.session;
        });
        isp.Start();
        ASSERT_EQ(runs, c.runs ? 1 : 0) << name;
        if (c.runs) {
            // The number on the command line becomes the port's name: "12" gives "COM12".
            EXPECT_EQ(port, "COM" + c.args[0]) << name;
            EXPECT_EQ(enabled, c.windowEnabled) << name;
            EXPECT_EQ(during.AutoMode, c.autoMode) << name;
            EXPECT_EQ(during.FullAuto, c.fullAuto) << name;
            EXPECT_EQ(during.RestoreDefaults, c.restoreDefaults) << name;
        }
        // Afterwards the window is usable, the next run asks for the port and
        // asks its questions; the other flags stay.
        EXPECT_TRUE(isp.window->isEnabled()) << name;
        EXPECT_TRUE(isp.window->Iprogram->isEnabled()) << name;
        EXPECT_EQ(isp.port->ChosenPort(), "") << name;
        EXPECT_TRUE(isp.portDialog->portList->PortButtons[0]->isChecked()) << name;
        EXPECT_FALSE(isp.state.session.AutoMode) << name;
        // Only AutoMode is reset after the run; for FullAutoDefault, FullAuto is still true here.
        EXPECT_EQ(isp.state.session.FullAuto, c.fullAuto) << name;
        EXPECT_FALSE(isp.state.QuitRequested) << name;
    }
}

// (FULLAUTO, which ends the process at once, is run as a process in the exit
// code tests: asking this process to end would cancel later tests' dialogs.)
TEST(StartUp, DamagedPackageLeavesOnlyClosingTheWindow) {
    // With an intact package "3 AUTO" would start a run, as in the cases above, so the zero count
    // comes from the damage alone.
    PackageFile file(true, {"3", "AUTO"});
    IspApplication isp(file.env, nullptr);
    int runs = 0;
    isp.SetProgrammingRun([&] { ++runs; });
    isp.Start();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(isp.state.session.SessionResult, 1);
    EXPECT_EQ(isp.window->programLabel->text(), "File read error");
    EXPECT_FALSE(isp.window->Iprogram->isEnabled() || isp.window->Istop->isEnabled());
    EXPECT_FALSE(isp.window->CBman->isVisible() || isp.window->CBdonotscan->isVisible());
    // Under AUTO a damaged package does not end the program; the window stays open with its error
    // text until it is closed.
    EXPECT_FALSE(isp.state.QuitRequested);
    EXPECT_TRUE(isp.window->close());
}

}  // namespace
}  // namespace isp
