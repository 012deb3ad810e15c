#include "serial/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "posix/group_names.h"
#include "serial/line_settings.h"
#include "serial/port_discovery.h"
#include "serial/port_names.h"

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

std::string PortLabel(const std::string& path, const std::string& name) {
    return "port " + name + " (" + path + ")";
}

// The group that owns the device file (through links), by name or number;
// empty when the file cannot be looked at.
std::string OwnerGroupOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return GroupLabel(st.st_gid);
}

}  // namespace

std::string OpenErrorText(int err, const std::string& path, const std::string& name,
                          const std::string& group) {
    const std::string port = PortLabel(path, name);
    switch (err) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return port +
                   " does not exist: check the port number and that the adapter is plugged in";
        case EACCES:
        case EPERM:
            // Membership of root's group is no advice to give; a group
            // without a name is named by its number.
            if (group.empty() || group == "root" || group == "0")
                return "permission denied on " + port +
                       ": ask the administrator for read and write access to " + path;
            return "permission denied on " + port + ": add the user to group " + group +
                   " (sudo usermod -aG " + group + " $USER), then log in again";
        case EBUSY:
            return PortInUseText(path, name, 0, std::string());
        default:
            return port + " cannot be opened: " + std::strerror(err);
    }
}

std::string PortInUseText(const std::string& path, const std::string& name, int pid,
                          const std::string& program) {
    std::string holder;
    if (pid > 0)
        holder = " (" + (program.empty() ? std::string() : program + ", ") + "process " +
                 std::to_string(pid) + ")";
    return PortLabel(path, name) + " is in use by another program" + holder +
           ": close it and try again";
}

// A tty needs nothing beside its descriptor.
struct SerialPort::Native {};

SerialPort::SerialPort(Operator& op, PortEnvironment env, SerialFlagCalls flagCalls)
    : op_(op), env_(std::move(env)), latency_(std::move(flagCalls)) {}

SerialPort::~SerialPort() {
    Close();
}

int SerialPort::WaitHandle() const {
    return PortHandle;
}

bool SerialPort::OpenPort(const std::string& name, uint16_t divisor, char parity) {
    Close();
    if (divisor == 0) return Fail("port " + name + ": no line speed given (divisor 0)");
    std::string path = DevicePathOf(name);
    if (path.empty())
        return Fail("port name \"" + name + "\" names no device: choose a port from the list");
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == EBUSY) {  // exclusive mode, refused to a user other than root
            int pid = OtherProcessWithOpen(path);
            return Fail(PortInUseText(path, name, pid, ProgramName(pid)));
        }
        return Fail(OpenErrorText(err, path, name, OwnerGroupOf(path)));
    }
    if (!::isatty(fd)) {
        ::close(fd);
        return Fail(PortLabel(path, name) +
                    " is not a serial port (not a terminal device): check the port name");
    }
    if (!lock_.Acquire(fd, path, env_.lockDir)) {
        ::close(fd);
        const int pid = lock_.Refusal().pid;
        return Fail(PortInUseText(path, name, pid, ProgramName(pid)));
    }
    baud_ = 115200u / divisor;
    // A port whose settings fail still counts as open, except at a speed this
    // system cannot run at all: talking on at another speed would only look
    // like a silent device.
    if (ApplyLineSettings(fd, baud_, parity, lineIoctl_) == LineSetResult::SpeedUnavailable) {
        lock_.Release();
        ::close(fd);
        return SpeedUnavailable(path, name);
    }
    PortHandle = fd;
    openName_ = name;
    failure_.clear();
    if (!probing_) LowerLatency(name, path);
    return true;
}

void SerialPort::Close() {
    lost_ = false;
    if (PortHandle == kInvalidHandle) return;
    latency_.Restore(PortHandle);  // also for a lost port: its attribute
    lock_.Release();
    ::close(PortHandle);
    PortHandle = kInvalidHandle;
}

bool SerialPort::SpeedUnavailable(const std::string& path, const std::string& name) {
    const std::string reason = "The " + PortLabel(path, name) + " cannot be set to " +
                               std::to_string(baud_) +
                               " baud: this system offers only the standard speeds";
    // The run ends at its next wait, as on a lost port, and the log says why.
    lost_ = true;
    op_.AddLine(reason);
    return Fail(reason);
}

void SerialPort::DeviceLost() {
    Close();
    lost_ = true;
    // The run ends on it (its waits stop at once); the operator learns why.
    op_.AddLine("The " + PortLabel(DevicePathOf(openName_), openName_) +
                " was lost: check the adapter and the cable");
}

void SerialPort::CheckHangup() {
    // A hung-up tty reports an empty queue (or reads nothing) but keeps
    // polling readable.
    pollfd p{PortHandle, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) DeviceLost();
}

bool SerialPort::ReadByte(uint8_t& byte) {
    if (PortHandle == kInvalidHandle) return false;
    // The port is non-blocking: an empty queue reads as EAGAIN, which costs
    // one call per look, as often as a run looks.
    const ssize_t n = ::read(PortHandle, &byte, 1);
    if (n == 1) return true;
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
    if (n < 0 && DeviceGone(errno))
        DeviceLost();
    else
        CheckHangup();  // a hung-up tty reads nothing
    return false;
}

void SerialPort::WriteAll(const uint8_t* data, std::size_t size) {
    // Ten bits a byte, twice the time the line needs, and two seconds more.
    int64_t budget = 2000 + static_cast<int64_t>(size) * 20000 / (baud_ ? baud_ : 1);
    int64_t deadline = NowMs() + budget;
    std::size_t done = 0;
    while (done < size && PortHandle != kInvalidHandle) {
        ssize_t n = ::write(PortHandle, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            if (DeviceGone(errno)) DeviceLost();
            return;  // the rest is lost
        }
        int64_t left = deadline - NowMs();
        if (left <= 0) return;
        pollfd p{PortHandle, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(left)) > 0 &&
            (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            DeviceLost();
            return;
        }
    }
}

void SerialPort::Write(const Bytes& data) {
    if (PortHandle == kInvalidHandle || data.empty()) return;
    WriteAll(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    if (PortHandle != kInvalidHandle) op_.LineSent();
}

void SerialPort::Drain(uint16_t ms) {
    const uint32_t startTick = op_.TickCount();
    const uint16_t start = static_cast<uint16_t>(startTick);
    uint16_t elapsed = 0;
    do {
        uint8_t scratch;
        // A clear whose time is up (ms = 0 always) does not wait in a pass
        // of the window for bytes that are not there; otherwise it sleeps
        // until the next byte or its end.
        if (!ReadByte(scratch) && elapsed < ms) op_.WaitUntil(PortHandle, startTick + ms);
        elapsed = static_cast<uint16_t>(static_cast<uint16_t>(op_.TickCount()) - start);
    } while (elapsed < ms);
}

bool SerialPort::Cts() {
    if (PortHandle == kInvalidHandle) return false;
    int status = 0;
    if (::ioctl(PortHandle, TIOCMGET, &status) != 0) return false;
    return (status & TIOCM_CTS) != 0;
}

void SerialPort::ModemLines(bool set, int bits) {
    if (PortHandle == kInvalidHandle) return;
    ::ioctl(PortHandle, set ? TIOCMBIS : TIOCMBIC, &bits);  // unsupported on a pty: ignored
}

void SerialPort::SetDtr() {
    ModemLines(true, TIOCM_DTR);
}
void SerialPort::ClearDtr() {
    ModemLines(false, TIOCM_DTR);
}
void SerialPort::SetRts() {
    ModemLines(true, TIOCM_RTS);
}
void SerialPort::ClearRts() {
    ModemLines(false, TIOCM_RTS);
}

}  // namespace isp::serial
