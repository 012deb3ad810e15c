// The Qt port dialog's controls as the window program calls them.
#pragma once

#include <functional>

#include "qt_app/port_dialog.h"
#include "window/dialog_port.h"

namespace isp {

class QtPortDialogControls : public PortDialogControls {
  public:
    // typedAhead: the keys typed for the dialog before it shows (the main
    // window keeps them during a Program command).
    using TypedAhead = std::function<std::vector<std::unique_ptr<QKeyEvent>>()>;
    explicit QtPortDialogControls(PortDialog& dialog, TypedAhead typedAhead = nullptr)
        : dialog_(dialog), typedAhead_(std::move(typedAhead)) {}
    SerialLine& Port() override { return dialog_.Port(); }
    bool ShowModal(bool skipScan) override;
    bool SlowMode() const override;
    bool RestartBox() const override;
    void UntickOptions() override;
    void ForgetPort() override { dialog_.portList->ForgetPort(); }

  private:
    PortDialog& dialog_;
    TypedAhead typedAhead_;
};

}  // namespace isp
