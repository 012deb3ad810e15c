// The part of the operator interface that every front end on a real machine
// implements the same way: standard error, the machine's clock, pause and
// random numbers.
#pragma once

#include "platform/clock.h"
#include "platform/operator.h"
#include "platform/standard_streams.h"

namespace isp {

class MachineOperator : public Operator {
  public:
    void WriteError(const std::string& text) override { platform::WriteStandardError(text); }
    uint32_t TickCount() override { return platform::TickCount(); }
    void Sleep(uint32_t ms) override { platform::SleepMs(ms); }
    uint32_t Random(uint32_t range) override { return platform::Random(range); }
};

}  // namespace isp
