// The frame the modal dialogs of the window share: a dialog without controls
// of its own, whose controls are placed in pixels when it opens, with a
// client area of a fixed size, centred over its owner.  The dialog manager
// gives the keyboard behaviour: Enter presses the default button (IDOK),
// ESC and the close box give IDCANCEL, Tab and the "&" accelerators move
// between the controls; the owner is disabled while the dialog is open.
// Places, sizes and fonts are given in pixels at 96 DPI and scaled to the
// DPI of the dialog's monitor.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "window/dialog_layouts.h"

namespace isp::win32app {

class ModalDialog {
  public:
    virtual ~ModalDialog();

    // Shows the dialog modally; IDOK or IDCANCEL, -1 when it could not open.
    int Run(HWND owner, const std::wstring& caption, int clientWidth, int clientHeight);

  protected:
    // Builds the controls (AddControl); return false to keep the focus
    // where OnInit put it.
    virtual bool OnInit(HWND dialog) = 0;
    // A WM_COMMAND from a control; IDOK and IDCANCEL end the dialog after it.
    virtual void OnCommand(HWND dialog, int id, int code) { (void)dialog, (void)id, (void)code; }
    // The dialog became active (also when it opens).
    virtual void OnActivate(HWND dialog) { (void)dialog; }

    // A child control at its place (client pixels at 96 DPI) in the font given.
    HWND AddControl(HWND parent, const wchar_t* windowClass, const std::wstring& text, DWORD style,
                    const DialogBox& place, int id, HFONT font, DWORD exStyle = 0);
    // "MS Sans Serif" of that character height in pixels at 96 DPI, freed
    // with the dialog.
    HFONT Font(int pixelHeight);
    // Pixels at 96 DPI on the dialog's monitor, and back.
    int Scaled(int pixels) const;
    int Unscaled(int pixels) const;
    // Moves the keyboard focus to a control the way the dialog manager does.
    static void FocusControl(HWND dialog, HWND control);

  private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void Place(HWND dialog, HWND owner);

    std::vector<HFONT> fonts_;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    int dpi_ = 96;
    std::wstring caption_;
};

}  // namespace isp::win32app
