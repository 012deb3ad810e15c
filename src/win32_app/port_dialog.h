// The port dialog PortDialog of the window: the port list (a scroll box that
// draws the entries of a PortListModel as radio buttons), the "&Slow mode"
// and "&Restart" check boxes, OK and Cancel.  It owns the one serial port of
// the program; everything that talks to a device reaches it through Port().
// The list is built once, when the dialog object is made; the buttons'
// states and the options persist between showings, as the controls of a
// dialog that is only hidden would.
#pragma once

#include <windows.h>

#include <vector>

#include "serial/serial_port.h"
#include "win32_app/dialog_frame.h"
#include "window/port_list_model.h"

namespace isp::win32app {

// Control ids inside the dialog (OK and Cancel are IDOK and IDCANCEL; the
// port buttons are kPortButtonId + i, "&none" being i = 0).
constexpr int kPortListId = 300;
constexpr int kSlowModeId = 301;
constexpr int kRestartId = 302;
constexpr int kPortButtonId = 400;

class PortDialog : private ModalDialog {
  public:
    PortDialog(Operator& op, serial::PortEnvironment env = serial::PortEnvironment::FromProcess());

    serial::SerialPort& Port() { return port_; }

    // Scans the ports (every one enabled when skipScan), then shows the
    // dialog modally; true when it was closed with OK.  The port chosen then
    // (none for "&none") is the port's chosen port.
    bool Show(HWND owner, bool skipScan);

    bool SlowMode() const { return slowMode_; }
    bool RestartBox() const { return restart_; }
    // Unticks both options, as a cancelled choice of port does.
    void UntickOptions();
    // Checks "&none" and forgets the chosen port.
    void ForgetPort();

  private:
    bool OnInit(HWND dialog) override;
    void OnCommand(HWND dialog, int id, int code) override;

    static LRESULT CALLBACK ListProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam);
    // A click on a port button: the first checked button's entry is chosen.
    void PortClick();
    // Scrolls the list so that button i shows whole.
    void EnsureVisible(int i);
    void ScrollTo(int position);

    serial::SerialPort port_;
    PortListModel model_;
    bool slowMode_ = false;
    bool restart_ = false;
    // While the dialog is open.
    HWND list_ = nullptr;
    std::vector<HWND> buttons_;
};

}  // namespace isp::win32app
