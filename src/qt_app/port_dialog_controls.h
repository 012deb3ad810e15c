// The Qt port dialog's controls as the window program calls them.
#pragma once

#include "qt_app/port_dialog.h"
#include "window/dialog_port.h"

namespace isp {

class QtPortDialogControls : public PortDialogControls {
  public:
    explicit QtPortDialogControls(serial::PortDialog& dialog) : dialog_(dialog) {}
    SerialLine& Port() override { return dialog_.Port(); }
    bool ShowModal(bool skipScan) override;
    bool SlowMode() const override;
    bool RestartBox() const override;
    void UntickOptions() override;
    void ForgetPort() override { dialog_.portList->ForgetPort(); }

  private:
    serial::PortDialog& dialog_;
};

}  // namespace isp
