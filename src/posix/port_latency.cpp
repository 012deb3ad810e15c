#include "serial/port_latency.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "posix/open_regular.h"
#include "posix/port_latency.h"

namespace isp::serial {

const int kLowLatencyFlag = ASYNC_LOW_LATENCY;

namespace {

// The longest timer the chips know is 255 ms; a file that says more (or
// nothing sensible) is not an adapter's timer.
constexpr int kLongestTimerMs = 255;

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Opens the attribute as a regular file only: under ISP_SYS_DIR a link or a
// FIFO in its place is neither followed nor waited on (sysfs attributes are
// regular files).  -1 when refused.
int OpenAttribute(const std::string& path, int flags) {
    int refused = 0;
    return platform::OpenRegular(path, flags | O_NOFOLLOW, 0, refused);
}

// Writes the value whole; sysfs takes an attribute in one write.
bool WriteLatencyTimer(const std::string& path, int ms) {
    struct stat st {};
    // A read-only attribute stays so, also for root.
    if (::stat(path.c_str(), &st) != 0 || (st.st_mode & 0222) == 0) return false;
    // O_TRUNC touches only a regular file: a link is refused by the open
    // itself, and FIFOs and devices ignore it.
    const int fd = OpenAttribute(path, O_WRONLY | O_TRUNC);
    if (fd < 0) return false;
    const std::string text = std::to_string(ms) + "\n";
    ssize_t n;
    do {
        n = ::write(fd, text.data(), text.size());
    } while (n < 0 && errno == EINTR);
    const bool closed = ::close(fd) == 0;
    return n == static_cast<ssize_t>(text.size()) && closed;
}

std::string Basename(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

SerialFlagCalls SerialFlagCalls::Kernel() {
    SerialFlagCalls calls;
    calls.get = [](int fd, int& flags) {
        serial_struct info{};
        if (::ioctl(fd, TIOCGSERIAL, &info) != 0) return false;
        flags = info.flags;
        return true;
    };
    calls.set = [](int fd, int flags) {
        serial_struct info{};
        if (::ioctl(fd, TIOCGSERIAL, &info) != 0) return false;
        info.flags = flags;
        return ::ioctl(fd, TIOCSSERIAL, &info) == 0;
    };
    return calls;
}

// The adapter's latency_timer attribute in sysfs.  A port of ISP_PORT_DIR is
// looked for under its own name first (<sys>/class/tty/COM7/device/), then
// under the name of the device its entry leads to.
std::string LatencyTimerPath(const PortEnvironment& env, const std::string& name,
                             const std::string& devicePath) {
    std::vector<std::string> names;
    if (!env.portDir.empty()) names.push_back(name);
    // The kernel's name of the device behind links such as
    // /dev/serial/by-id/... or an ISP_PORT_DIR entry.
    if (char* real = ::realpath(devicePath.c_str(), nullptr)) {
        names.push_back(Basename(real));
        std::free(real);
    }
    for (const std::string& n : names) {
        if (n.empty() || n == "." || n == "..") continue;
        const std::string path = env.sysTtyDir + "/" + n + "/device/latency_timer";
        if (Exists(path)) return path;
    }
    return {};
}

int ReadLatencyTimer(const std::string& path) {
    const int fd = OpenAttribute(path, O_RDONLY);
    if (fd < 0) return -1;
    char buffer[16] = {};
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0) return -1;
    char* end = nullptr;
    const long value = std::strtol(buffer, &end, 10);
    if (end == buffer || (*end != '\0' && *end != '\n') || value < 0 || value > kLongestTimerMs)
        return -1;
    return static_cast<int>(value);
}

std::string LatencyLogLine(int ms) {
    return "Adapter latency " + std::to_string(ms) +
           " ms: update up to a third slower; fix: README udev rule";
}

std::string LatencyWarning(const std::string& portLabel, int ms) {
    const std::string t = std::to_string(ms);
    return portLabel + ": the adapter holds received bytes up to " + t +
           " ms (its latency timer) and the tool may not lower it, so every exchange waits up "
           "to " +
           t +
           " ms longer and an update takes up to a third longer; to fix it for good, install "
           "the udev rule of the README: ACTION==\"add\", SUBSYSTEM==\"usb-serial\", "
           "DRIVER==\"ftdi_sio\", ATTR{latency_timer}=\"1\"";
}

// A progress line that an unattended run may be showing on standard error
// (it ends without a line feed) is wiped first, so the warning stands on a
// line of its own; the progress line comes back below it.
void WarnOnStandardError(const std::string& warning) {
    const std::string line =
        (::isatty(STDERR_FILENO) ? "\r\x1b[K" : "") + ("isp: " + warning) + "\n";
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

int PortLatency::Lower(int fd, const std::string& timerPath) {
    flagsSet_ = false;
    timerPath_.clear();
    int flags = 0;
    if (calls_.get && calls_.get(fd, flags) && !(flags & kLowLatencyFlag) && calls_.set &&
        calls_.set(fd, flags | kLowLatencyFlag)) {
        flagsSet_ = true;
        oldFlags_ = flags;
    }
    if (timerPath.empty()) return 0;
    // ftdi_sio shows 1 while the flag is set: then nothing more is needed.
    const int timer = ReadLatencyTimer(timerPath);
    if (timer <= 1) return 0;
    if (WriteLatencyTimer(timerPath, 1) && ReadLatencyTimer(timerPath) == 1) {
        timerPath_ = timerPath;
        oldTimer_ = timer;
        return 0;
    }
    return timer;
}

void PortLatency::Restore(int fd) {
    // The flags first: clearing the flag makes ftdi_sio program the timer it
    // keeps, and the attribute written last then has the last word.
    if (flagsSet_ && fd >= 0 && calls_.set) calls_.set(fd, oldFlags_);
    flagsSet_ = false;
    if (!timerPath_.empty()) WriteLatencyTimer(timerPath_, oldTimer_);
    timerPath_.clear();
}

}  // namespace isp::serial
