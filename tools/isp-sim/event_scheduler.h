// The emulated device's clock and its pending timed actions: the boot
// loader's start, repeated prompts and greetings, the end of the boot window.
// A change of the device's mode cancels whatever is pending.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace isp::sim {

class EventScheduler {
  public:
    // The device's time in microseconds: the latest time it was advanced to,
    // or the due time of the action running now.
    uint64_t Now() const { return now_; }
    // Sets the clock when the device is switched on.
    void SetNow(uint64_t nowUs) { now_ = nowUs; }

    // Runs action delayUs after now, unless it is cancelled before.
    void After(uint64_t delayUs, std::function<void()> action);
    // Cancels every pending action; those scheduled afterwards run.
    void CancelPending() { ++generation_; }
    // When Advance next has something to do; UINT64_MAX when nothing.
    uint64_t NextDue() const;
    // Runs every action due by nowUs, earliest first (equal times in the
    // order they were scheduled), each with the clock at its due time; an
    // action may schedule or cancel others.  The clock then reads nowUs,
    // unless it was already later.
    void Advance(uint64_t nowUs);

  private:
    struct Timer {
        uint64_t due;
        uint64_t generation;
        std::function<void()> action;
    };
    uint64_t now_ = 0;
    std::vector<Timer> timers_;
    uint64_t generation_ = 0;  // bumped by CancelPending; stale timers are dropped
};

}  // namespace isp::sim
