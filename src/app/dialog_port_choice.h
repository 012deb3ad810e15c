// The chosen port kept by the port dialog's port list.
#pragma once

#include "app/port_choice.h"
#include "serial/isp_rs.h"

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

}  // namespace isp
