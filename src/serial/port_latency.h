// The receive latency of USB-serial adapters.  FTDI chips hold received bytes
// until 62 have come or their latency timer runs out (16 ms by default), so
// each stop-and-wait exchange waits up to that long for its answer.  While
// the tool holds a port it asks the driver for low latency (the serial flag
// ASYNC_LOW_LATENCY, which ftdi_sio turns into a 1 ms timer) and, where that
// does not bring the adapter's latency_timer attribute to 1, writes 1 into
// the attribute; at close it puts both back.  Where neither works, the
// operator is told once what it costs and how to fix it for good.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "serial/port_environment.h"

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

// The adapter's latency_timer attribute for the port `name` opened at
// devicePath, or empty when it has none (pseudo-terminals, on-board UARTs,
// adapters without such a timer).  A port of ISP_PORT_DIR is looked for under
// its own name first (<sys>/class/tty/COM7/device/), then under the name of
// the device its entry leads to.
std::string LatencyTimerPath(const PortEnvironment& env, const std::string& name,
                             const std::string& devicePath);

// Reads a latency_timer attribute: its value in milliseconds, or -1.
int ReadLatencyTimer(const std::string& path);

// The line for the log when an adapter keeps its timer at ms (it must fit
// the log's width) and the one for standard error, which also shows the fix.
std::string LatencyLogLine(int ms);
std::string LatencyWarning(const std::string& portLabel, int ms);

class PortLatency {
  public:
    explicit PortLatency(SerialFlagCalls calls = SerialFlagCalls::Kernel())
        : calls_(std::move(calls)) {}
    PortLatency(const PortLatency&) = delete;
    PortLatency& operator=(const PortLatency&) = delete;

    // Lowers the latency of the port just opened on fd, whose timer
    // attribute is timerPath (empty: none).  Returns the timer's value when
    // it stays above 1 ms and this attribute has not been reported yet (the
    // caller warns), else 0.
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
    std::set<std::string> reported_;  // attributes already warned about
};

}  // namespace isp::serial
