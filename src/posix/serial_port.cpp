#include "posix/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "posix/group_names.h"

namespace isp::serial {

namespace {

// Errors after which the descriptor will never work again.
bool DeviceGone(int err) {
    return err == EIO || err == ENODEV || err == ENXIO || err == EPIPE;
}

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The group that owns the device file (through links), by name or number;
// empty when the file cannot be looked at.
std::string OwnerGroupOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return GroupLabel(st.st_gid);
}

OpenFault Fault(OpenFault::Kind kind, std::string detail = std::string()) {
    OpenFault fault;
    fault.kind = kind;
    fault.detail = std::move(detail);
    return fault;
}

OpenFault InUse(int pid) {
    OpenFault fault = Fault(OpenFault::Kind::kInUse);
    fault.pid = pid;
    fault.program = ProgramName(pid);
    return fault;
}

}  // namespace

OpenFault OpenFaultOf(int err, const std::string& group) {
    switch (err) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return Fault(OpenFault::Kind::kMissing);
        case EACCES:
        case EPERM: {
            OpenFault fault = Fault(OpenFault::Kind::kDenied);
            fault.group = group;
            return fault;
        }
        case EBUSY:
            return Fault(OpenFault::Kind::kInUse);
        default:
            return Fault(OpenFault::Kind::kOther, std::strerror(err));
    }
}

std::unique_ptr<SystemPort> MakeSystemPort() {
    return std::make_unique<TtyPort>();
}

TtyPort::TtyPort(TtyCalls calls)
    : lineIoctl_(calls.lineIoctl), latency_(std::move(calls.serialFlags)) {}

TtyPort::~TtyPort() {
    Close();
}

OpenFault TtyPort::Open(const std::string& path, uint32_t baud, char parity,
                        const PortEnvironment& env) {
    Close();
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        // Exclusive mode, refused to a user other than root.
        if (err == EBUSY) return InUse(OtherProcessWithOpen(path));
        return OpenFaultOf(err, OwnerGroupOf(path));
    }
    if (!::isatty(fd)) {
        ::close(fd);
        return Fault(OpenFault::Kind::kNotSerial, "not a terminal device");
    }
    if (!lock_.Acquire(fd, path, env.lockDir)) {
        ::close(fd);
        return InUse(lock_.Refusal().pid);
    }
    if (ApplyLineSettings(fd, baud, parity, lineIoctl_) == LineSetResult::SpeedUnavailable) {
        lock_.Release();
        ::close(fd);
        return Fault(OpenFault::Kind::kSpeedUnavailable);
    }
    fd_ = fd;
    return OpenFault();
}

void TtyPort::Close() {
    if (fd_ < 0) return;
    latency_.Restore(fd_);  // also for a lost port: its attribute
    lock_.Release();
    ::close(fd_);
    fd_ = kNoHandle;
}

bool TtyPort::ReadByte(uint8_t& byte, bool& gone) {
    // The port is non-blocking: an empty queue reads as EAGAIN, which costs
    // one call per look, as often as a run looks.
    const ssize_t n = ::read(fd_, &byte, 1);
    if (n == 1) return true;
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
    if (n < 0 && DeviceGone(errno)) {
        gone = true;
        return false;
    }
    // A hung-up tty reports an empty queue (or reads nothing) but keeps
    // polling readable.
    pollfd p{fd_, POLLIN, 0};
    gone = ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
    return false;
}

bool TtyPort::Write(const uint8_t* data, std::size_t size, int64_t budgetMs) {
    const int64_t deadline = NowMs() + budgetMs;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return !DeviceGone(errno);  // the rest is lost
        const int64_t left = deadline - NowMs();
        if (left <= 0) return true;
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(left)) > 0 &&
            (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
            return false;
    }
    return true;
}

bool TtyPort::Cts() {
    int status = 0;
    if (::ioctl(fd_, TIOCMGET, &status) != 0) return false;
    return (status & TIOCM_CTS) != 0;
}

void TtyPort::SetModemLine(ModemLine line, bool on) {
    int bits = line == ModemLine::kDtr ? TIOCM_DTR : TIOCM_RTS;
    ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits);  // unsupported on a pty: ignored
}

int TtyPort::LowerLatency(const std::string& timerPath) {
    return latency_.Lower(fd_, timerPath);
}

}  // namespace isp::serial
