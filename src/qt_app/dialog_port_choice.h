// The chosen port kept by the port dialog's port list, and the port dialog
// as the run uses it.
#pragma once

#include "qt_app/port_dialog.h"
#include "shell/port_choice.h"
#include "window/window_run_host.h"

namespace isp {

class DialogPortChoice : public PortChoice {
  public:
    explicit DialogPortChoice(serial::PortDialog& dialog) : dialog_(dialog) {}
    std::string ChosenPort() const override { return dialog_.portList->Port().ChosenPort(); }
    void SetChosenPort(const std::string& name) override {
        dialog_.portList->Port().SetChosenPort(name);
    }
    void ForgetPort() override { dialog_.portList->ForgetPort(); }
    void ClosePort() override { dialog_.portList->Port().Close(); }

  private:
    serial::PortDialog& dialog_;
};

class DialogPortView : public PortDialogView {
  public:
    explicit DialogPortView(serial::PortDialog& dialog) : dialog_(dialog) {}
    bool Show(bool skipScan) override;
    bool SlowMode() const override;
    bool RestartBox() const override;
    void ClearOptions() override;
    void ForgetPort() override { dialog_.portList->ForgetPort(); }

  private:
    serial::PortDialog& dialog_;
};

}  // namespace isp
