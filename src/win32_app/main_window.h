// The main window drawn with Win32: the program label, the Open, Program and
// Stop picture buttons, the status log, the two check boxes and the status
// bar, at the fixed places of the window's layout.  What it does is
// MainWindowRules'; this class draws it, previews the keys and passes the
// events on.
#pragma once

#include <windows.h>

#include <string>

#include "package/package_state.h"
#include "shell/shell_state.h"
#include "win32_app/image_button.h"
#include "win32_app/status_log_control.h"
#include "window/main_window_rules.h"
#include "window/window_view.h"

namespace isp::win32app {

class MainWindow : private WindowView {
  public:
    MainWindow(ShellState& state, PackageState& package);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates the window (hidden) and its controls, then the rules' creation
    // step: captions, hints, status bar and placement.
    bool Create();
    HWND Handle() const { return hwnd_; }
    MainWindowRules& Rules() { return rules_; }
    StatusLogControl& Log() { return log_; }

    // One message of the thread as the window sees it: Ctrl+P and ESC go to
    // the rules before any control gets them, the check boxes' keys work as
    // in a dialog.  Dispatched unless the window took it.
    void Dispatch(MSG& message);
    // Handles every pending message of the thread and returns; true when one
    // came.
    bool ProcessPending();
    // The message loop until the window is closed or the rules end it.
    void RunMessageLoop();
    bool LoopEnded() const { return loopEnded_; }

    // The window's title as shown (for message boxes over it).
    std::string Title() const { return title_; }

  private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Every control at its place and every font at its size for dpi_.
    void LayOut();
    ImageButton& Button(WindowButton button);
    HWND CheckBox(WindowCheckBox box) const;
    // The key character a key-down message stands for: 27 for ESC, 1 .. 26
    // for Ctrl and a letter; 0 for anything else.
    static int KeyCharacter(const MSG& message);

    // WindowView
    void ShowButton(WindowButton button, bool enabled, const std::string& iconName) override;
    void SetButtonVisible(WindowButton button, bool visible) override;
    void SetButtonHint(WindowButton button, const std::string& hint) override;
    void SetCheckBoxText(WindowCheckBox box, const std::string& text) override;
    void SetCheckBoxVisible(WindowCheckBox box, bool visible) override;
    bool CheckBoxChecked(WindowCheckBox box) const override;
    void SetCheckBoxChecked(WindowCheckBox box, bool checked) override;
    void SetTitle(const std::string& title) override;
    void SetLabel(const std::string& text) override;
    void SetPanel(int panel, const std::string& text) override;
    void LogInit() override { log_.Reset(); }
    void LogSetFontSize(int points) override { log_.SetFontSize(points); }
    void LogClear() override { log_.ClearLog(); }
    void LogStatus(const std::string& text, int width) override { log_.SetStatus(text, width); }
    void SetWindowEnabled(bool enabled) override;
    bool WindowEnabled() const override;
    void ShowWindow() override;
    PixelRect ScreenArea() const override;
    PixelRect WindowFrame() const override;
    void MoveWindow(int left, int top) override;
    void ProcessPendingMessages() override { ProcessPending(); }
    void QuitMessageLoop() override;
    void HideTaskbarEntry() override;
    void ShowTaskbarEntryAndRaise() override;
    void HoldSleep(bool held) override;
    void HoldShutdown(bool held) override;

    MainWindowRules rules_;
    HWND hwnd_ = nullptr;
    HWND label_ = nullptr;
    HWND manual_ = nullptr;
    HWND noScan_ = nullptr;
    HWND statusBar_ = nullptr;
    // A window never shown that owns the main window while a run goes: an
    // owned window has no task-bar button.
    HWND taskbarOwner_ = nullptr;
    HFONT windowFont_ = nullptr;
    HFONT labelFont_ = nullptr;
    ImageButton open_;
    ImageButton program_;
    ImageButton stop_;
    StatusLogControl log_;
    std::string title_;
    bool loopEnded_ = false;
    int dpi_ = 96;  // of the monitor the window is on
    // The device is being written: the session may not end.
    bool shutdownHeld_ = false;
};

}  // namespace isp::win32app
