// When a pump that waits for the port gives the window a pass of its own.
// In between it only polls the port: a byte then costs one call instead of
// a pass through the window's messages, and the window still answers a
// click or shows a change within the pass period.  Both drawings' pumps
// follow this schedule; the clock is an input (operator ms).
#pragma once

#include <cstdint>

namespace isp {

class WindowPassSchedule {
  public:
    // How long a pump without a port waits for a window event.  Each wake-up
    // costs about the same CPU time whatever the pump does, so the wait sets
    // the idle cost; an event ends it at once, so it adds no latency.
    static constexpr int kIdleWaitMs = 5;
    // The longest single poll of the port between the window's passes.
    static constexpr uint32_t kPollSliceMs = 10;
    // A line with no byte for this long is between exchanges, even at the
    // slowest speeds (a byte of 4,800 bit/s takes about 2 ms).
    static constexpr uint32_t kQuietLineMs = 5;
    // A pass put off for this many of its periods is taken even while bytes
    // arrive, so that the window never stops answering.
    static constexpr uint32_t kOverdueFactor = 3;

    // Without a screen only the request to end and the repaints nobody sees
    // need a pass: it comes less often.
    void SetHeadless(bool headless) { periodMs_ = headless ? 50 : 10; }
    uint32_t PeriodMs() const { return periodMs_; }

    // One pump call that waits for the port, at `now`: whether the window
    // gets its pass first, and how long to poll the port afterwards.  A pass
    // that falls due while a reply arrives would hold the reply up by its
    // own length: it waits for the next frame sent or a quiet line, and is
    // taken anyway once it is long overdue.  The poll is cut into short
    // slices so that a caller watching the clock does not overrun its time.
    struct Step {
        bool windowPass = false;
        uint32_t pollMs = 0;
    };
    Step PortWait(uint32_t now) const;

    // A frame has just gone out: the reply is at least its wire time away,
    // so a pass that is due costs the exchange nothing now.
    bool PassDueAfterSend(uint32_t now) const;

    void PassTaken(uint32_t now) {
        lastPass_ = now;
        passed_ = true;
    }
    void ByteReady(uint32_t now) { lastByteReady_ = now; }

  private:
    uint32_t periodMs_ = 10;
    uint32_t lastPass_ = 0;
    bool passed_ = false;
    uint32_t lastByteReady_ = 0;
};

}  // namespace isp
