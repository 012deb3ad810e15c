/*
 * Drives a real main window by messages and by calls to its Rules(), then checks the controls, the
 * log and the shared state. The fixture makes a new window for each test and gives it the state
 * and package objects that the tests also hold, so a test can set package data or read a stop
 * request directly. Messages are sent or dispatched from the test itself, so no message loop has
 * to run. AllEnable and AllDisable bring the window into its idle or busy state before a check.
 * ProgramClicked calls the function given to SetProgrammingRun before it returns, which lets a
 * test look at the window in the middle of a run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/port_choice.h"
#include "win32_app/main_window.h"
#include "win32_app/window_dpi.h"
#include "window/window_layout.h"

namespace isp::win32app {
namespace {

class Win32MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(window.Create())
            << "no window could be made: under wine the tests need an X screen (DISPLAY)";
        // The window gets the address of the fixture's port choice, which must therefore live as
        // long as the window does.
        window.Rules().SetPortChoice(&port);
    }
    // A child's place in the main window's client area.
    RECT Place(HWND child) const {
        // GetWindowRect gives screen coordinates. Mapping the rectangle as two points turns both
        // corners into client coordinates of the main window.
        RECT r{};
        ::GetWindowRect(child, &r);
        ::MapWindowPoints(HWND_DESKTOP, window.Handle(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    HWND ChildAt(int x, int y) const {
        // Hidden controls are passed over, so one that shares a place with a shown control is not
        // found by mistake. A point on no control gives the main window itself, not null; the
        // comparisons of the place catch that.
        return ::ChildWindowFromPointEx(window.Handle(), POINT{x, y}, CWP_SKIPINVISIBLE);
    }
    // Shown as far as the control itself goes (the window is not on screen).
    static bool Shown(HWND control) {
        // IsWindowVisible would be false for every control here, since it also asks whether the
        // parent window is shown.
        return (::GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0;
    }
    void Key(HWND target, WPARAM key) {
        // The key goes through the window's own Dispatch, because sending it straight to the
        // control would pass by any handling the window does before the control gets it.
        MSG message{target, WM_KEYDOWN, key, 1, 0, {}};
        window.Dispatch(message);
    }

    // These objects come before the window, so they are destroyed after it and stay valid while it
    // uses them.
    ShellState state;
    PackageState package;
    PlainPortChoice port;
    MainWindow window{state, package};
    // The DPI the scaled places are worked out for; the DPI test changes it along with the window.
    int dpi = 96;
};

TEST_F(Win32MainWindowTest, ClientAreaAndControlsAreAtTheLayoutsPlaces) {
    RECT client{};
    ::GetClientRect(window.Handle(), &client);
    // A client rectangle starts at 0, 0, so its right and bottom are the width and the height.
    EXPECT_EQ(client.right, layout::kClientWidth);
    EXPECT_EQ(client.bottom, layout::kClientHeight);
    const LONG style = ::GetWindowLongW(window.Handle(), GWL_STYLE);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    // Neither a maximize box nor a sizing frame: the user cannot change the size the layout is
    // made for.
    EXPECT_FALSE(style & (WS_MAXIMIZEBOX | WS_THICKFRAME));

    struct Case {
        const char* name;
        PixelRect place;
    };
    for (const Case& c :
         {Case{"label", layout::kLabel}, Case{"log", layout::kStatusLog},
          Case{"Program", layout::kProgramButton}, Case{"Stop", layout::kStopButton},
          Case{"Do not scan", layout::kDoNotScanBox}}) {
        // The control found in the middle of its place fills exactly that place.
        HWND child = ChildAt(c.place.left + c.place.width / 2, c.place.top + c.place.height / 2);
        ASSERT_NE(child, nullptr) << c.name;
        const RECT r = Place(child);
        EXPECT_EQ(r.left, c.place.left) << c.name;
        EXPECT_EQ(r.top, c.place.top) << c.name;
        EXPECT_EQ(r.right - r.left, c.place.width) << c.name;
        EXPECT_EQ(r.bottom - r.top, c.place.height) << c.name;
    }
    wchar_t title[16] = {};
    ::GetWindowTextW(window.Handle(), title, 16);
    EXPECT_EQ(std::wstring(title), L"ISP");
}

TEST_F(Win32MainWindowTest, EscFromAnyControlStopsOnlyWhileStopIsEnabledAndTheWindowTakesInput) {
    // The key is aimed at a check box and not at the window, to show that ESC works when another
    // control has the focus.
    const HWND box = ChildAt(layout::kDoNotScanBox.left + 4, layout::kDoNotScanBox.top + 4);
    struct Case {
        const char* name;
        bool stopAllowed;
        bool windowEnabled;
        bool stops;
    };
    for (const Case& c : {Case{"waiting", true, true, true}, Case{"idle", false, true, false},
                          Case{"disabled window", true, false, false}}) {
        // AllDisable(false) leaves Stop enabled, as during a wait for the device; AllEnable is the
        // idle state, in which Stop is disabled.
        if (c.stopAllowed) {
            window.Rules().AllDisable(false);
        } else {
            window.Rules().AllEnable();
        }
        ::EnableWindow(window.Handle(), c.windowEnabled);
        Key(box, VK_ESCAPE);
        EXPECT_EQ(state.link.StopRequest, c.stops) << c.name;
        // Cleared by hand, or the request made in the first case would still be there in the idle
        // one.
        state.link.StopRequest = false;
        ::EnableWindow(window.Handle(), TRUE);
    }
}

TEST_F(Win32MainWindowTest, CloseIsRefusedWhileStopIsEnabledOrTheWindowIsDisabled) {
    ::ShowWindow(window.Handle(), SW_SHOWNOACTIVATE);
    window.Rules().AllDisable(false);
    ::SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
    // Still visible means refused, which holds because the window was shown at the start.
    EXPECT_TRUE(::IsWindowVisible(window.Handle()));
    // Takes away the first reason to refuse, so that the next refusal comes from the disabled
    // window alone.
    window.Rules().AllEnable();
    ::EnableWindow(window.Handle(), FALSE);
    ::SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(::IsWindowVisible(window.Handle()));
    EXPECT_FALSE(window.LoopEnded());

    ::EnableWindow(window.Handle(), TRUE);
    ::SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
    // With both reasons gone the same message is accepted: the window hides and its loop is over.
    EXPECT_FALSE(::IsWindowVisible(window.Handle()));
    EXPECT_TRUE(window.LoopEnded());
}

TEST_F(Win32MainWindowTest, CheckBoxesShowOnlyWhileIdleAndTheLabelHasTwoLines) {
    // Found by caption, with the ampersand as part of it, because this search also finds hidden
    // controls and ChildAt does not.
    const HWND manual =
        ::FindWindowExW(window.Handle(), nullptr, L"BUTTON", L"&Manual program select");
    const HWND noScan =
        ::FindWindowExW(window.Handle(), nullptr, L"BUTTON", L"Do &not scan COM ports");
    ASSERT_TRUE(manual && noScan);
    struct Case {
        const char* name;
        bool busy, multi;
        bool manualShown, noScanShown;
    };
    for (const Case& c :
         {Case{"idle, one program", false, false, false, true},
          Case{"idle, several", false, true, true, true}, Case{"busy", true, true, false, false}}) {
        package.MultiProgram = c.multi;
        // MultiProgram is set before these calls, since whether the manual box shows depends on it
        // when the window goes idle.
        if (c.busy) {
            window.Rules().AllDisable(false);
        } else {
            window.Rules().AllEnable();
        }
        EXPECT_EQ(Shown(manual), c.manualShown) << c.name;
        EXPECT_EQ(Shown(noScan), c.noScanShown) << c.name;
    }

    package.programLabel = "Orla 30 panel\r\n1.05";
    window.Rules().ShowProgramInfo();
    const HWND label = ChildAt(layout::kLabel.left + 4, layout::kLabel.top + 4);
    wchar_t text[64] = {};
    ::GetWindowTextW(label, text, 64);
    EXPECT_EQ(std::wstring(text), L"Orla 30 panel\r\n1.05");
}

// Moved to a monitor of 144 DPI, the window takes the suggested rectangle
// and lays itself out at 1.5 times its layout: the client area, every
// control's place, the label's font; the log keeps its 80 x 13 grid in a
// font 1.5 times as large.  Back at 96 DPI all is as before.
TEST_F(Win32MainWindowTest, ADpiChangeScalesTheLayoutAndTheLogKeepsItsGrid) {
    // The line written here lets the test see below that the log's text outlives both changes of
    // DPI.
    window.Rules().PrepareLog();
    window.Log().AddLine("Starting ISP mode");
    // Reads dpi anew at each call, so it finds the label at its place after the latest change. The
    // sign of lfHeight only tells whether the character or the cell height is meant, so it is
    // dropped.
    const auto labelFontHeight = [this] {
        const HWND label = ChildAt(ScaledPixels(layout::kLabel.left + 4, dpi),
                                   ScaledPixels(layout::kLabel.top + 4, dpi));
        LOGFONTW font{};
        ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(label, WM_GETFONT, 0, 0)), sizeof font,
                     &font);
        return font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
    };
    // Measured before any change: the reference for the larger font and for the return to 96 DPI.
    const int charWidth96 = window.Log().Grid().CharWidth();
    const int lineHeight96 = window.Log().Grid().LineHeight();
    // The second pass starts from the window at 144 DPI, so it would show rounding errors left
    // over from the first.
    for (const int newDpi : {144, 96}) {
        dpi = newDpi;
        // Windows suggests the client area scaled inside the frame of the new
        // DPI; the frame here is the one the window has (wine keeps it).
        RECT client{}, outer{};
        ::GetClientRect(window.Handle(), &client);
        ::GetWindowRect(window.Handle(), &outer);
        // The outer size less the client size is the frame, which is added back unscaled to the
        // suggested rectangle.
        const int frameWidth = outer.right - outer.left - client.right;
        const int frameHeight = outer.bottom - outer.top - client.bottom;
        RECT suggested{40, 30, 40 + ScaledPixels(layout::kClientWidth, dpi) + frameWidth,
                       30 + ScaledPixels(layout::kClientHeight, dpi) + frameHeight};
        ::SendMessageW(window.Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                       reinterpret_cast<LPARAM>(&suggested));
        ::GetClientRect(window.Handle(), &client);
        ::GetWindowRect(window.Handle(), &outer);
        EXPECT_EQ(outer.left, 40) << dpi;
        EXPECT_EQ(outer.top, 30) << dpi;
        // The sizes are written out as numbers so that the scaling itself is checked too: 656 *
        // 144 / 96 = 984, and 292 * 144 / 96 = 438.
        EXPECT_EQ(client.right, dpi == 144 ? 984 : 656) << dpi;
        EXPECT_EQ(client.bottom, dpi == 144 ? 438 : 292) << dpi;
        for (const PixelRect& at : {layout::kLabel, layout::kStatusLog, layout::kProgramButton,
                                    layout::kStopButton, layout::kDoNotScanBox}) {
            // The control is looked for in the middle of its scaled place, so one that had not
            // moved far enough would fail here or in the edges below.
            const PixelRect r = ScaledRect(at, dpi);
            HWND child = ChildAt(r.left + r.width / 2, r.top + r.height / 2);
            ASSERT_NE(child, nullptr) << dpi;
            const RECT place = Place(child);
            EXPECT_EQ(place.left, r.left) << dpi;
            EXPECT_EQ(place.top, r.top) << dpi;
            EXPECT_EQ(place.right - place.left, r.width) << dpi;
            EXPECT_EQ(place.bottom - place.top, r.height) << dpi;
        }
        EXPECT_EQ(labelFontHeight(), ScaledPixels(layout::kLabelFontPixels, dpi)) << dpi;
        const StatusGrid& grid = window.Log().Grid();
        EXPECT_EQ(grid.Columns(), 80) << dpi;
        EXPECT_EQ(grid.Rows(), 13) << dpi;
        // The text is 17 characters long; the rest of the 80-column line is cut off before
        // comparing.
        EXPECT_EQ(grid.Line(1).substr(0, 17), "Starting ISP mode") << dpi;
        if (dpi == 144) {
            // The font grows with the layout, as near as whole pixels allow.
            EXPECT_NEAR(grid.CharWidth(), charWidth96 * 3 / 2, 1);
            EXPECT_NEAR(grid.LineHeight(), lineHeight96 * 3 / 2, 1);
        } else {
            EXPECT_EQ(grid.CharWidth(), charWidth96);
            EXPECT_EQ(grid.LineHeight(), lineHeight96);
        }
    }
}

// A window has a task-bar button while it is shown, owned by no window and
// not a tool window.  During a run the main window stays shown without one.
TEST_F(Win32MainWindowTest, TheTaskbarButtonGoesForTheRunAndComesBack) {
    const auto hasButton = [this] {
        const HWND w = window.Handle();
        return ::IsWindowVisible(w) && !::GetWindow(w, GW_OWNER) &&
               !(::GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    };
    ::ShowWindow(window.Handle(), SW_SHOW);
    ASSERT_TRUE(hasButton());
    // Both start as the opposite of what is expected, so the test fails if the run is never
    // called.
    bool buttonDuringRun = true, shownDuringRun = false;
    window.Rules().AllEnable();
    // The function captures locals by reference, which holds because ProgramClicked calls it
    // before returning.
    window.Rules().SetProgrammingRun([&] {
        buttonDuringRun = hasButton();
        shownDuringRun = ::IsWindowVisible(window.Handle()) != FALSE;
        state.session.SessionResult = 6;
    });
    window.Rules().ProgramClicked();
    EXPECT_FALSE(buttonDuringRun);
    EXPECT_TRUE(shownDuringRun);
    EXPECT_TRUE(hasButton());
}

// The thread's execution state as Windows keeps it: a call without
// ES_CONTINUOUS changes nothing that lasts and returns it.
EXECUTION_STATE ExecutionState() {
    return ::SetThreadExecutionState(0);
}

// From the Program command's start to its end the PC is kept awake; only
// while the device is written may the session not end.
TEST_F(Win32MainWindowTest, SessionEndIsRefusedOnlyWhileWritingAndThePcStaysAwakeForTheRun) {
    const auto mayEnd = [this] {
        // The message only asks whether the session may end, so sending it ends nothing; the
        // answer is the window's own.
        return ::SendMessageW(window.Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    };
    struct Seen {
        // Neither TRUE nor FALSE, so a stage that was never reached fails its check whichever
        // answer is expected.
        LRESULT mayEnd = -1;
        EXECUTION_STATE awake = 0;
    };
    // Run once with a good end and once with a failure, as both must give back the session's end
    // and the PC's sleep.
    for (const bool fails : {false, true}) {
        Seen waiting, writing;
        window.Rules().AllEnable();
        window.Rules().SetProgrammingRun([&] {
            window.Rules().AllDisable(false);
            waiting = Seen{mayEnd(), ExecutionState()};
            // From here the window counts as writing. The order matters: the same question was
            // answered with TRUE just before.
            window.Rules().DisableWindow();
            writing = Seen{mayEnd(), ExecutionState()};
            state.session.SessionResult = fails ? 4 : 6;
        });
        window.Rules().ProgramClicked();
        const char* name = fails ? "a write that fails" : "a write that ends";
        EXPECT_EQ(waiting.mayEnd, TRUE) << name;
        EXPECT_EQ(writing.mayEnd, FALSE) << name;
        EXPECT_EQ(mayEnd(), TRUE) << name;
        EXPECT_EQ(waiting.awake, static_cast<EXECUTION_STATE>(ES_CONTINUOUS | ES_SYSTEM_REQUIRED))
            << name;
        EXPECT_EQ(writing.awake, waiting.awake) << name;
        // ES_CONTINUOUS alone means that no lasting demand to stay awake is left on the thread.
        EXPECT_EQ(ExecutionState(), static_cast<EXECUTION_STATE>(ES_CONTINUOUS)) << name;
    }
}

}  // namespace
}  // namespace isp::win32app
