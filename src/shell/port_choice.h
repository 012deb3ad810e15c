// The chosen serial port as the window and the program entry see it: entry 0
// of the port list plus its "&none" button.
#pragma once

#include <string>

namespace isp {

class PortChoice {
  public:
    virtual ~PortChoice() = default;
    virtual std::string ChosenPort() const = 0;
    virtual void SetChosenPort(const std::string& name) = 0;
    // Checks "&none" and empties the chosen port, so the next run asks again.
    virtual void ForgetPort() = 0;
    // Closes the port if it is open.
    virtual void ClosePort() = 0;
};

// A chosen port without a port list behind it.
class PlainPortChoice : public PortChoice {
  public:
    std::string ChosenPort() const override { return chosen_; }
    void SetChosenPort(const std::string& name) override { chosen_ = name; }
    void ForgetPort() override { chosen_.clear(); }
    void ClosePort() override { ++closes; }
    int closes = 0;

  private:
    std::string chosen_;
};

}  // namespace isp
