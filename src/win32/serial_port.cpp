// The serial port on Windows: a COM port opened through the device namespace
// for overlapped I/O.  One one-byte read is always pending while the port is
// open; its event is the handle the pump sleeps on, so a wait wakes at once
// on a byte and costs nothing while the line is quiet.
#include "serial/serial_port.h"

#include <windows.h>

#include <cstdio>

#include "serial/port_discovery.h"
#include "serial/port_names.h"
#include "win32/handle_int.h"
#include "win32/line_settings.h"
#include "win32/text_utf16.h"

namespace isp::serial {

namespace {

std::string PortLabel(const std::string& path, const std::string& name) {
    return "port " + name + " (" + path + ")";
}

}  // namespace

// Line settings reach a COM port through its device control block; the tty
// call that tests replace on POSIX has no use here.
int SystemLineIoctl(int, unsigned long, void*) {
    return -1;
}

struct SerialPort::Native {
    Native()
        : readEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          writeEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Native() {
        if (readEvent) ::CloseHandle(readEvent);
        if (writeEvent) ::CloseHandle(writeEvent);
    }
    HANDLE port = INVALID_HANDLE_VALUE;
    HANDLE readEvent;
    HANDLE writeEvent;
    OVERLAPPED read{};
    uint8_t byte = 0;      // where the pending read puts its byte
    bool pending = false;  // a read was started and its result not yet taken

    // Starts the one pending read; false when the port failed.
    bool StartRead() {
        read = OVERLAPPED{};
        read.hEvent = readEvent;
        // A read that finished at once is taken like a late one.
        pending =
            ::ReadFile(port, &byte, 1, nullptr, &read) || ::GetLastError() == ERROR_IO_PENDING;
        return pending;
    }
};

std::string OpenErrorText(int err, const std::string& path, const std::string& name,
                          const std::string&) {
    const std::string port = PortLabel(path, name);
    switch (err) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_UNIT:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_DEVICE_NOT_CONNECTED:
            return port +
                   " does not exist: check the port number and that the adapter is plugged in";
        // A COM port is opened without sharing: a refusal means another
        // program has it open.
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
            return PortInUseText(path, name, 0, std::string());
        default:
            return port + " cannot be opened: " + platform::ErrorText(static_cast<DWORD>(err));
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

SerialPort::SerialPort(Operator& op, PortEnvironment env, SerialFlagCalls flagCalls)
    : op_(op),
      env_(std::move(env)),
      latency_(std::move(flagCalls)),
      native_(std::make_unique<Native>()) {}

SerialPort::~SerialPort() {
    Close();
}

int SerialPort::WaitHandle() const {
    if (PortHandle == kInvalidHandle || !native_->pending) return kInvalidHandle;
    return platform::IntOf(native_->readEvent);
}

bool SerialPort::OpenPort(const std::string& name, uint16_t divisor, char parity) {
    Close();
    if (divisor == 0) return Fail("port " + name + ": no line speed given (divisor 0)");
    const std::string path = DevicePathOf(name);
    if (path.empty())
        return Fail("port name \"" + name + "\" names no device: choose a port from the list");
    if (!native_->readEvent || !native_->writeEvent)
        return Fail(PortLabel(path, name) + " cannot be opened: no event for its reads");
    HANDLE port = ::CreateFileW(platform::Utf16Of(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE)
        return Fail(OpenErrorText(static_cast<int>(::GetLastError()), path, name, std::string()));
    if (::GetFileType(port) != FILE_TYPE_CHAR) {
        ::CloseHandle(port);
        return Fail(PortLabel(path, name) + " is not a serial port: check the port name");
    }
    if (!lock_.Acquire(platform::IntOf(port), path, env_.lockDir)) {
        ::CloseHandle(port);
        return Fail(PortInUseText(path, name, 0, std::string()));
    }
    baud_ = 115200u / divisor;
    // A port whose settings fail still counts as open.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // wine cannot read the state of a pseudo-terminal (its modem lines fail):
    // the settings then start from a block of their own.
    if (!::GetCommState(port, &dcb)) dcb = DefaultLineBlock();
    if (FillLineSettings(dcb, baud_, parity)) ::SetCommState(port, &dcb);
    COMMTIMEOUTS timeouts = WaitingTimeouts();
    ::SetCommTimeouts(port, &timeouts);
    native_->port = port;
    PortHandle = platform::IntOf(port);
    openName_ = name;
    failure_.clear();
    if (!native_->StartRead()) {
        DeviceLost();
        return Fail(PortLabel(path, name) +
                    " cannot be read: " + platform::ErrorText(::GetLastError()));
    }
    if (!probing_) LowerLatency(name, path);
    return true;
}

// The driver's timer is only read on Windows; one warning per port where it
// stays above 1 ms, and a line for the log.
void SerialPort::LowerLatency(const std::string& name, const std::string& path) {
    const int ms = latency_.Lower(PortHandle, LatencyTimerPath(env_, name, path));
    if (ms <= 0) return;
    const std::string warning = LatencyWarning("port " + name + " (" + path + ")", ms);
    if (onLatencyWarning) {
        onLatencyWarning(warning);
    } else {
        std::fputs(("isp: " + warning + "\n").c_str(), stderr);
        std::fflush(stderr);
    }
    notice_ = LatencyLogLine(ms);
}

void SerialPort::Close() {
    lost_ = false;
    if (PortHandle == kInvalidHandle) return;
    Native& n = *native_;
    if (n.pending) {
        // The read must be over before its OVERLAPPED and byte may go.
        ::CancelIoEx(n.port, &n.read);
        DWORD got = 0;
        ::GetOverlappedResult(n.port, &n.read, &got, TRUE);
        n.pending = false;
    }
    lock_.Release();
    ::CloseHandle(n.port);
    n.port = INVALID_HANDLE_VALUE;
    PortHandle = kInvalidHandle;
}

void SerialPort::DeviceLost() {
    Close();
    lost_ = true;
    op_.AddLine("The " + PortLabel(DevicePathOf(openName_), openName_) +
                " was lost: check the adapter and the cable");
}

void SerialPort::CheckHangup() {}

bool SerialPort::ReadByte(uint8_t& byte) {
    if (PortHandle == kInvalidHandle) return false;
    Native& n = *native_;
    if (!n.pending && !n.StartRead()) {
        DeviceLost();
        return false;
    }
    DWORD got = 0;
    if (!::GetOverlappedResult(n.port, &n.read, &got, FALSE)) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_IO_INCOMPLETE) return false;  // nothing came yet
        n.pending = false;
        // A purge ends the read without failing the port; any other error
        // (an adapter pulled, a closed far end) means it is gone.
        if (err != ERROR_OPERATION_ABORTED) DeviceLost();
        return false;
    }
    n.pending = false;
    const bool one = got == 1;
    if (one) byte = n.byte;
    // The next read is pending before the caller sleeps on its event.
    if (!n.StartRead()) DeviceLost();
    return one;
}

void SerialPort::WriteAll(const uint8_t* data, std::size_t size) {
    // Ten bits a byte, twice the time the line needs, and two seconds more.
    const DWORD budget =
        static_cast<DWORD>(2000 + static_cast<int64_t>(size) * 20000 / (baud_ ? baud_ : 1));
    Native& n = *native_;
    OVERLAPPED w{};
    w.hEvent = n.writeEvent;
    DWORD done = 0;
    if (!::WriteFile(n.port, data, static_cast<DWORD>(size), nullptr, &w)) {
        const DWORD err = ::GetLastError();
        if (err != ERROR_IO_PENDING) {
            DeviceLost();
            return;
        }
        if (::WaitForSingleObject(n.writeEvent, budget) != WAIT_OBJECT_0) {
            ::CancelIoEx(n.port, &w);  // the rest is lost
            ::GetOverlappedResult(n.port, &w, &done, TRUE);
            return;
        }
    }
    if (!::GetOverlappedResult(n.port, &w, &done, TRUE) &&
        ::GetLastError() != ERROR_OPERATION_ABORTED)
        DeviceLost();
}

void SerialPort::Write(const Bytes& data) {
    if (PortHandle == kInvalidHandle || data.empty()) return;
    WriteAll(reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

void SerialPort::Drain(uint16_t ms) {
    const uint32_t startTick = op_.TickCount();
    const uint16_t start = static_cast<uint16_t>(startTick);
    // What the driver holds already goes at once; the loop takes what comes
    // during the time.  A clear of 0 ms takes at most the one byte a read
    // would deliver, so it does not purge.
    if (ms > 0 && PortHandle != kInvalidHandle) ::PurgeComm(native_->port, PURGE_RXCLEAR);
    uint16_t elapsed = 0;
    do {
        uint8_t scratch;
        if (!ReadByte(scratch) && elapsed < ms) op_.WaitUntil(WaitHandle(), startTick + ms);
        elapsed = static_cast<uint16_t>(static_cast<uint16_t>(op_.TickCount()) - start);
    } while (elapsed < ms);
}

// A pseudo-terminal behind a COM name of wine fails the modem-line calls (as
// the ioctls do on a Linux pseudo-terminal): CTS then reads as off and the
// line operations do nothing.
bool SerialPort::Cts() {
    if (PortHandle == kInvalidHandle) return false;
    DWORD status = 0;
    if (!::GetCommModemStatus(native_->port, &status)) return false;
    return (status & MS_CTS_ON) != 0;
}

void SerialPort::ModemLines(bool set, int bits) {
    if (PortHandle == kInvalidHandle) return;
    const DWORD function = bits == SETDTR ? (set ? SETDTR : CLRDTR) : (set ? SETRTS : CLRRTS);
    ::EscapeCommFunction(native_->port, function);
}

void SerialPort::SetDtr() {
    ModemLines(true, SETDTR);
}
void SerialPort::ClearDtr() {
    ModemLines(false, SETDTR);
}
void SerialPort::SetRts() {
    ModemLines(true, SETRTS);
}
void SerialPort::ClearRts() {
    ModemLines(false, SETRTS);
}

}  // namespace isp::serial
