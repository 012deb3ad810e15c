// What the main window's behaviour asks of a drawing of it.  The Qt window
// and the Win32 window each implement it; tests use a scripted one.  Every
// call is one visible change; the behaviour decides when it happens.
#pragma once

#include <string>

namespace isp {

enum class WindowButton { Open, Program, Stop };
enum class WindowCheckBox { ManualProgramSelect, DoNotScan };

// A rectangle in screen or client pixels.
struct PixelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

class WindowView {
  public:
    virtual ~WindowView() = default;

    // A picture button: its icon (found by name without regard to case),
    // whether a click reaches the behaviour, and whether it shows at all.
    virtual void ShowButton(WindowButton button, bool enabled, const std::string& iconName) = 0;
    virtual void SetButtonVisible(WindowButton button, bool visible) = 0;
    virtual void SetButtonHint(WindowButton button, const std::string& hint) = 0;

    virtual void SetCheckBoxText(WindowCheckBox box, const std::string& text) = 0;
    virtual void SetCheckBoxVisible(WindowCheckBox box, bool visible) = 0;
    virtual bool CheckBoxChecked(WindowCheckBox box) const = 0;
    virtual void SetCheckBoxChecked(WindowCheckBox box, bool checked) = 0;

    // The window's title bar (and, on Linux, its task-bar entry).
    virtual void SetTitle(const std::string& title) = 0;
    // The program label: its lines separated by '\n'.
    virtual void SetLabel(const std::string& text) = 0;
    // Status bar panel 0 (the version) or 1 (the port in use).
    virtual void SetPanel(int panel, const std::string& text) = 0;

    // The status log, as the Program command and the start-up use it.
    virtual void LogInit() = 0;
    virtual void LogSetFontSize(int points) = 0;
    virtual void LogClear() = 0;
    virtual void LogStatus(const std::string& text, int width) = 0;

    // The whole window taking mouse and keyboard input or not; a disabled
    // window keeps its look.
    virtual void SetWindowEnabled(bool enabled) = 0;
    virtual bool WindowEnabled() const = 0;
    virtual void ShowWindow() = 0;
    // The screen the window is placed on, and the window's outer size.
    virtual PixelRect ScreenArea() const = 0;
    virtual PixelRect WindowFrame() const = 0;
    virtual void MoveWindow(int left, int top) = 0;

    // Lets the window handle what is pending (repaints, clicks, keys).
    virtual void ProcessPendingMessages() = 0;
    // Ends the message loop once control is back there.
    virtual void QuitMessageLoop() = 0;
    virtual void HideTaskbarEntry() = 0;
    virtual void ShowTaskbarEntryAndRaise() = 0;
    // From a run's start to its end the PC must not sleep by itself, and
    // during erase/program/verify the session must not end.  Each window
    // takes what its system offers and says in the log when it cannot.
    virtual void HoldSleep(bool held) { (void)held; }
    virtual void HoldShutdown(bool held) { (void)held; }
};

}  // namespace isp
