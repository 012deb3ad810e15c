// The chosen port kept by the port dialog's port list, and the port dialog
// as the run uses it.
#pragma once

#include "app/port_choice.h"
#include "serial/isp_rs.h"
#include "window/window_run_host.h"

namespace isp {

class DialogPortChoice : public PortChoice {
  public:
    explicit DialogPortChoice(serial::TISP_RS& dialog) : dialog_(dialog) {}
    std::string ChosenPort() const override { return dialog_.KwRS->Port().ChosenPort(); }
    void SetChosenPort(const std::string& name) override {
        dialog_.KwRS->Port().SetChosenPort(name);
    }
    void ForgetPort() override { dialog_.KwRS->ForgetPort(); }
    void ClosePort() override { dialog_.KwRS->Port().RSdone(); }

  private:
    serial::TISP_RS& dialog_;
};

class DialogPortView : public PortDialogView {
  public:
    explicit DialogPortView(serial::TISP_RS& dialog) : dialog_(dialog) {}
    bool Show(bool skipScan) override;
    bool SlowMode() const override;
    bool RestartBox() const override;
    void ClearOptions() override;
    void ForgetPort() override { dialog_.KwRS->ForgetPort(); }

  private:
    serial::TISP_RS& dialog_;
};

}  // namespace isp
