#include "event_scheduler.h"

#include <algorithm>
#include <limits>

namespace isp::sim {

void EventScheduler::After(uint64_t delayUs, std::function<void()> action) {
    timers_.push_back({now_ + delayUs, generation_, std::move(action)});
}

uint64_t EventScheduler::NextDue() const {
    uint64_t due = std::numeric_limits<uint64_t>::max();
    for (const Timer& t : timers_)
        if (t.generation == generation_) due = std::min(due, t.due);
    return due;
}

void EventScheduler::Advance(uint64_t nowUs) {
    for (;;) {
        // Erasing keeps the order of the rest, so min_element picks the
        // first scheduled of the timers due at the same time.
        timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                     [&](const Timer& t) { return t.generation != generation_; }),
                      timers_.end());
        auto next = std::min_element(timers_.begin(), timers_.end(),
                                     [](const Timer& a, const Timer& b) { return a.due < b.due; });
        if (next == timers_.end() || next->due > nowUs) break;
        Timer t = std::move(*next);
        timers_.erase(next);
        now_ = std::max(now_, t.due);
        t.action();
    }
    now_ = std::max(now_, nowUs);
}

}  // namespace isp::sim
