// An operator that passes every call on to another one: the base of the
// operators that stand between a run and the front end's operator and
// change only a few of its calls.
#pragma once

#include "platform/operator.h"

namespace isp {

class ForwardingOperator : public Operator {
  public:
    explicit ForwardingOperator(Operator& inner) : inner_(inner) {}

    void ClearLog() override { inner_.ClearLog(); }
    void AddLine(const std::string& text) override { inner_.AddLine(text); }
    void SetStatus(const std::string& text, int width) override { inner_.SetStatus(text, width); }
    void ShowProgress(int32_t position, int32_t total, int32_t minimumStep) override {
        inner_.ShowProgress(position, total, minimumStep);
    }
    bool AskOperator(const std::string& text, bool informationOnly) override {
        return inner_.AskOperator(text, informationOnly);
    }
    ChoiceAnswer Choose(const ChoiceRequest& request) override { return inner_.Choose(request); }
    void ProcessMessages(int wakeFd) override { inner_.ProcessMessages(wakeFd); }
    void WaitUntil(int wakeFd, uint32_t deadlineTick) override {
        inner_.WaitUntil(wakeFd, deadlineTick);
    }
    void LineSent() override { inner_.LineSent(); }
    void WriteError(const std::string& text) override { inner_.WriteError(text); }
    uint32_t TickCount() override { return inner_.TickCount(); }
    void Sleep(uint32_t ms) override { inner_.Sleep(ms); }
    uint32_t Random(uint32_t range) override { return inner_.Random(range); }

  protected:
    Operator& inner_;
};

}  // namespace isp
