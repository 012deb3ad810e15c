// The part of the operator interface that every front end on a real machine
// implements the same way: the machine's clock, pause and random numbers.
#pragma once

#include "platform/clock.h"
#include "platform/operator.h"

namespace isp {

class MachineOperator : public Operator {
  public:
    uint32_t TickCount() override { return platform::TickCount(); }
    void Sleep(uint32_t ms) override { platform::SleepMs(ms); }
    uint32_t Random(uint32_t range) override { return platform::Random(range); }
};

}  // namespace isp
