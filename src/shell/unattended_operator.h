// The operator as an unattended run sees it: while the session runs
// unattended nothing waits for a person.  A Yes/No question counts as No, an
// information box is not shown and a choice dialog counts as cancelled; each
// text goes into the status log instead, so the log says what happened.
// Interactive use passes everything through unchanged.
#pragma once

#include "shell/forwarding_operator.h"

namespace isp {

class UnattendedOperator : public ForwardingOperator {
  public:
    // unattended: read at every call (the session's AutoMode flag).
    UnattendedOperator(Operator& inner, const bool& unattended)
        : ForwardingOperator(inner), unattended_(unattended) {}

    bool AskOperator(const std::string& text, bool informationOnly) override;
    ChoiceAnswer Choose(const ChoiceRequest& request) override;

  private:
    const bool& unattended_;
};

// A message text as one log line: line breaks become blanks, runs of them one.
std::string OneLine(const std::string& text);

}  // namespace isp
