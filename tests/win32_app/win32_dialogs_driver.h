// Drives a modal dialog from inside its own message loop, as an operator's
// keys would: a thread timer fires while the dialog runs, finds it, and runs
// the script's steps one tick apart, so the keys of one step are handled
// before the next step looks.  A dialog still open after the last step is
// closed (and reported), so a test never hangs on it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace isp::win32app::test {

using Step = std::function<void(HWND dialog)>;

class DialogScript {
  public:
    explicit DialogScript(std::vector<Step> steps);
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    // Every step ran on a dialog, and the dialog closed by itself after.
    bool Finished() const { return next_ == steps_.size() && !leftOpen_; }
    bool LeftOpen() const { return leftOpen_; }

  private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
    void OnTick();

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    int idleTicks_ = 0;
    int waitedTicks_ = 0;  // for the activation before a step
    bool leftOpen_ = false;
    UINT_PTR timer_ = 0;
};

// The dialog of this thread that takes input now (a box shown over another
// dialog disables it), or nullptr.
HWND ActiveDialog();

// Keys as the dialog manager receives them, posted to the focused control.
void PressKey(UINT virtualKey);
void PressAlt(wchar_t letter);  // Alt + letter: a "&" accelerator
void TypeChar(wchar_t letter);  // a plain character

std::wstring TextOf(HWND window);
// A control's place and size in its parent's client area.
RECT PlaceOf(HWND control);  // left, top, right, bottom

// A top-level window that owns the dialogs of a test, as the main window does.
class OwnerWindow {
  public:
    OwnerWindow();
    ~OwnerWindow();
    HWND Handle() const { return handle_; }

  private:
    HWND handle_ = nullptr;
};

}  // namespace isp::win32app::test
