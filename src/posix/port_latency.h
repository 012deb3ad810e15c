// The adapter latency on Linux: while the tool holds a port it asks the
// driver for low latency (the serial flag ASYNC_LOW_LATENCY, which ftdi_sio
// turns into a 1 ms timer) and, where that does not bring the adapter's
// latency_timer attribute to 1, writes 1 into the attribute; at close it puts
// both back.
#pragma once

#include <functional>
#include <string>

namespace isp::serial {

// The driver's serial-information calls (TIOCGSERIAL / TIOCSSERIAL), which
// tests replace: pseudo-terminals refuse both, and no test machine has an
// adapter.
struct SerialFlagCalls {
    // Reads the port's serial flags; false when the driver refuses.
    std::function<bool(int fd, int& flags)> get;
    // Sets them (the other serial information unchanged); false when refused.
    std::function<bool(int fd, int flags)> set;

    static SerialFlagCalls Kernel();
};

// The low-latency bit of the serial flags.
extern const int kLowLatencyFlag;

class PortLatency {
  public:
    explicit PortLatency(SerialFlagCalls calls = SerialFlagCalls::Kernel())
        : calls_(std::move(calls)) {}
    PortLatency(const PortLatency&) = delete;
    PortLatency& operator=(const PortLatency&) = delete;

    // Lowers the latency of the port just opened on fd, whose timer
    // attribute is timerPath (empty: none).  Returns the timer's value when
    // it stays above 1 ms, else 0.
    int Lower(int fd, const std::string& timerPath);
    // Puts back what Lower changed.  fd is the port still open, or -1 when
    // it is gone (a lost adapter takes its flags with it; the attribute is
    // still put back where it can be).
    void Restore(int fd);

  private:
    SerialFlagCalls calls_;
    bool flagsSet_ = false;
    int oldFlags_ = 0;
    std::string timerPath_;  // the attribute written, to be put back
    int oldTimer_ = 0;
};

}  // namespace isp::serial
