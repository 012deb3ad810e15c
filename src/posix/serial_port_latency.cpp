// The port component's side of the adapter latency: lowered at every open,
// put back at every close (Close), and one warning where it cannot be.
#include <unistd.h>

#include "serial/serial_port.h"

namespace isp::serial {

namespace {

// One line on standard error.  A progress line that an unattended run may
// be showing there (it ends without a line feed) is wiped first, so the
// warning stands on a line of its own; the progress line comes back below it.
void WarnOnStandardError(const std::string& text) {
    const std::string line = (::isatty(STDERR_FILENO) ? "\r\x1b[K" : "") + ("isp: " + text) + "\n";
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

void SerialPort::LowerLatency(const std::string& name, const std::string& path) {
    const int ms = latency_.Lower(PortHandle, LatencyTimerPath(env_, name, path));
    if (ms <= 0) return;
    const std::string warning =
        LatencyWarning("port " + name + " (" + DevicePathOf(name) + ")", ms);
    if (onLatencyWarning)
        onLatencyWarning(warning);
    else
        WarnOnStandardError(warning);
    notice_ = LatencyLogLine(ms);
}

}  // namespace isp::serial
