// An operator for fuzzing: shows nothing, answers every question No and the
// device choice from a byte of the input, so both OK and Cancel paths are
// reached.
#pragma once

#include "platform/operator.h"

namespace isp::fuzz {

class FuzzOperator : public Operator {
  public:
    explicit FuzzOperator(uint8_t answer) : answer_(answer) {}
    void ClearLog() override {}
    void AddLine(const std::string&) override {}
    void SetStatus(const std::string&, int) override {}
    void ShowProgress(int32_t, int32_t, int32_t) override {}
    bool AskOperator(const std::string&, bool) override { return false; }
    ChoiceAnswer Choose(const ChoiceRequest&) override {
        // At most a few showings: OK without selection asks again.
        if (++shown_ > 3 || answer_ == 0) return {};
        if (answer_ == 1) return {true, false, 0};
        return {true, true, answer_};
    }
    void ProcessMessages(int) override {}
    uint32_t TickCount() override { return 0; }
    void Sleep(uint32_t) override {}
    uint32_t Random(uint32_t) override { return 0; }

  private:
    uint8_t answer_;
    int shown_ = 0;
};

}  // namespace isp::fuzz
