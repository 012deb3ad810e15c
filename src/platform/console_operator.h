// An operator for unattended and console use, without a window: the status
// log goes to a stream, questions are answered No, choices are cancelled, and
// the message pump sleeps until the serial line has input or a few
// milliseconds pass, so waiting loops neither spin nor lag.
#pragma once

#include <iosfwd>
#include <string>

#include "platform/machine_operator.h"

namespace isp {

class ConsoleOperator : public MachineOperator {
  public:
    // Longest sleep of one ProcessMessages call.
    static constexpr int kPumpSleepMs = 5;

    explicit ConsoleOperator(std::ostream& out);

    void ClearLog() override;
    void AddLine(const std::string& text) override;
    void SetStatus(const std::string& text, int width) override;
    void ShowProgress(int32_t position, int32_t total, int32_t minimumStep) override;

    // Shows the text; an information box returns false, a question counts as No.
    bool AskOperator(const std::string& text, bool informationOnly) override;
    ChoiceAnswer Choose(const ChoiceRequest& request) override;

    void ProcessMessages(int wakeFd) override;
    // Sleeps in one piece until the line has input or the deadline.
    void WaitUntil(int wakeFd, uint32_t deadlineTick) override;

  private:
    std::ostream& out_;
    std::string line_;  // text of the current log line
    int lastPercent_ = -100;
};

}  // namespace isp
