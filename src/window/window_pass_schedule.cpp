/*
 * Works on unsigned tick differences, which stay right when the clock wraps past zero.
 */
#include "window/window_pass_schedule.h"

#include <algorithm>

namespace isp {

WindowPassSchedule::Step WindowPassSchedule::PortWait(uint32_t now) const {
    Step step;
    uint32_t sincePass = now - lastPass_;
    const bool due = sincePass >= periodMs_;
    const bool quiet = now - lastByteReady_ >= kQuietLineMs;
    if (!passed_ || (due && quiet) || sincePass >= kOverdueFactor * periodMs_) {
        step.windowPass = true;
        sincePass = 0;
    }
    // With a period of 10 and 4 ms gone the poll is 6 ms; a due pass held back polls a full slice,
    // as the remainder would be 0 or wrap.
    step.pollMs =
        sincePass >= periodMs_ ? kPollSliceMs : std::min(periodMs_ - sincePass, kPollSliceMs);
    return step;
}

bool WindowPassSchedule::PassDueAfterSend(uint32_t now) const {
    return passed_ && now - lastPass_ >= periodMs_;
}

}  // namespace isp
