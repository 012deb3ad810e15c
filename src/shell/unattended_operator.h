// The operator as an unattended run sees it: while the session runs
// unattended nothing waits for a person.  A Yes/No question counts as No, an
// information box is not shown and a choice dialog counts as cancelled; each
// text goes into the status log instead, so the log says what happened.
// Interactive use passes everything through unchanged.
#pragma once

#include "platform/operator.h"

namespace isp {

class UnattendedOperator : public Operator {
  public:
    // unattended: read at every call (the session's AutoMode flag).
    UnattendedOperator(Operator& inner, const bool& unattended)
        : inner_(inner), unattended_(unattended) {}

    void ClearLog() override { inner_.ClearLog(); }
    void AddLine(const std::string& text) override { inner_.AddLine(text); }
    void SetStatus(const std::string& text, int width) override { inner_.SetStatus(text, width); }
    void ShowProgress(int32_t position, int32_t total, int32_t minimumStep) override {
        inner_.ShowProgress(position, total, minimumStep);
    }
    bool AskOperator(const std::string& text, bool informationOnly) override;
    ChoiceAnswer Choose(const ChoiceRequest& request) override;
    void ProcessMessages(int wakeFd) override { inner_.ProcessMessages(wakeFd); }
    void WaitUntil(int wakeFd, uint32_t deadlineTick) override {
        inner_.WaitUntil(wakeFd, deadlineTick);
    }
    void LineSent() override { inner_.LineSent(); }
    uint32_t TickCount() override { return inner_.TickCount(); }
    void Sleep(uint32_t ms) override { inner_.Sleep(ms); }
    uint32_t Random(uint32_t range) override { return inner_.Random(range); }

  private:
    Operator& inner_;
    const bool& unattended_;
};

// A message text as one log line: line breaks become blanks, runs of them one.
std::string OneLine(const std::string& text);

}  // namespace isp
