// The Win32 port dialog's controls as the window program calls them: the
// dialog is shown over the main window.
#pragma once

#include "win32_app/main_window.h"
#include "win32_app/port_dialog.h"
#include "window/dialog_port.h"

namespace isp::win32app {

class Win32PortDialogControls : public PortDialogControls {
  public:
    Win32PortDialogControls(PortDialog& dialog, MainWindow& owner)
        : dialog_(dialog), owner_(owner) {}
    SerialLine& Port() override { return dialog_.Port(); }
    bool ShowModal(bool skipScan) override { return dialog_.Show(owner_.Handle(), skipScan); }
    bool SlowMode() const override { return dialog_.SlowMode(); }
    bool RestartBox() const override { return dialog_.RestartBox(); }
    void UntickOptions() override { dialog_.UntickOptions(); }
    void ForgetPort() override { dialog_.ForgetPort(); }

  private:
    PortDialog& dialog_;
    MainWindow& owner_;
};

}  // namespace isp::win32app
