#include "win32/serial_port.h"

#include "serial/port_latency.h"
#include "win32/handle_int.h"
#include "win32/line_settings.h"
#include "win32/text_utf16.h"

namespace isp::serial {

namespace {

OpenFault Fault(OpenFault::Kind kind, std::string detail = std::string()) {
    OpenFault fault;
    fault.kind = kind;
    fault.detail = std::move(detail);
    return fault;
}

}  // namespace

OpenFault OpenFaultOf(int err, const std::string&) {
    switch (err) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_UNIT:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_DEVICE_NOT_CONNECTED:
            return Fault(OpenFault::Kind::kMissing);
        // A COM port is opened without sharing: a refusal means another
        // program has it open.
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
            return Fault(OpenFault::Kind::kInUse);
        default:
            return Fault(OpenFault::Kind::kOther, platform::ErrorText(static_cast<DWORD>(err)));
    }
}

std::unique_ptr<SystemPort> MakeSystemPort() {
    return std::make_unique<ComPort>();
}

ComPort::ComPort()
    : readEvent_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      writeEvent_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

ComPort::~ComPort() {
    Close();
    if (readEvent_) ::CloseHandle(readEvent_);
    if (writeEvent_) ::CloseHandle(writeEvent_);
}

bool ComPort::StartRead() {
    read_ = OVERLAPPED{};
    read_.hEvent = readEvent_;
    // A read that finished at once is taken like a late one.
    pending_ =
        ::ReadFile(port_, &byte_, 1, nullptr, &read_) || ::GetLastError() == ERROR_IO_PENDING;
    return pending_;
}

int ComPort::WaitHandle() const {
    if (!IsOpen() || !pending_) return kNoHandle;
    return platform::IntOf(readEvent_);
}

OpenFault ComPort::Open(const std::string& path, uint32_t baud, char parity,
                        const PortEnvironment&) {
    Close();
    if (!readEvent_ || !writeEvent_)
        return Fault(OpenFault::Kind::kOther, "no event for its reads");
    HANDLE port = ::CreateFileW(platform::Utf16Of(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE)
        return OpenFaultOf(static_cast<int>(::GetLastError()), std::string());
    if (::GetFileType(port) != FILE_TYPE_CHAR) {
        ::CloseHandle(port);
        return Fault(OpenFault::Kind::kNotSerial);
    }
    if (!lock_.Acquire(path)) {
        ::CloseHandle(port);
        return Fault(OpenFault::Kind::kInUse);
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // wine cannot read the state of a pseudo-terminal (its modem lines fail):
    // the settings then start from a block of their own.
    if (!::GetCommState(port, &dcb)) dcb = DefaultLineBlock();
    if (FillLineSettings(dcb, baud, parity)) ::SetCommState(port, &dcb);
    COMMTIMEOUTS timeouts = WaitingTimeouts();
    ::SetCommTimeouts(port, &timeouts);
    port_ = port;
    if (!StartRead()) {
        const DWORD err = ::GetLastError();
        Close();
        return Fault(OpenFault::Kind::kUnreadable, platform::ErrorText(err));
    }
    return OpenFault();
}

void ComPort::Close() {
    if (!IsOpen()) return;
    if (pending_) {
        // The read must be over before its OVERLAPPED and byte may go.
        ::CancelIoEx(port_, &read_);
        DWORD got = 0;
        ::GetOverlappedResult(port_, &read_, &got, TRUE);
        pending_ = false;
    }
    lock_.Release();
    ::CloseHandle(port_);
    port_ = INVALID_HANDLE_VALUE;
}

bool ComPort::ReadByte(uint8_t& byte, bool& gone) {
    if (!pending_ && !StartRead()) {
        gone = true;
        return false;
    }
    DWORD got = 0;
    if (!::GetOverlappedResult(port_, &read_, &got, FALSE)) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_IO_INCOMPLETE) return false;  // nothing came yet
        pending_ = false;
        // A purge ends the read without failing the port; any other error
        // (an adapter pulled, a closed far end) means it is gone.
        gone = err != ERROR_OPERATION_ABORTED;
        return false;
    }
    pending_ = false;
    const bool one = got == 1;
    if (one) byte = byte_;
    // The next read is pending before the caller sleeps on its event.
    gone = !StartRead();
    return one;
}

bool ComPort::Write(const uint8_t* data, std::size_t size, int64_t budgetMs) {
    OVERLAPPED w{};
    w.hEvent = writeEvent_;
    DWORD done = 0;
    if (!::WriteFile(port_, data, static_cast<DWORD>(size), nullptr, &w)) {
        if (::GetLastError() != ERROR_IO_PENDING) return false;
        if (::WaitForSingleObject(writeEvent_, static_cast<DWORD>(budgetMs)) != WAIT_OBJECT_0) {
            ::CancelIoEx(port_, &w);  // the rest is lost
            ::GetOverlappedResult(port_, &w, &done, TRUE);
            return true;
        }
    }
    return ::GetOverlappedResult(port_, &w, &done, TRUE) ||
           ::GetLastError() == ERROR_OPERATION_ABORTED;
}

void ComPort::DropReceived() {
    ::PurgeComm(port_, PURGE_RXCLEAR);
}

// A pseudo-terminal behind a COM name of wine fails the modem-line calls (as
// the ioctls do on a Linux pseudo-terminal): CTS then reads as off and the
// line operations do nothing.
bool ComPort::Cts() {
    DWORD status = 0;
    if (!::GetCommModemStatus(port_, &status)) return false;
    return (status & MS_CTS_ON) != 0;
}

void ComPort::SetModemLine(ModemLine line, bool on) {
    const DWORD function =
        line == ModemLine::kDtr ? (on ? SETDTR : CLRDTR) : (on ? SETRTS : CLRRTS);
    ::EscapeCommFunction(port_, function);
}

int ComPort::LowerLatency(const std::string& timerPath) {
    if (timerPath.empty()) return 0;
    const int ms = ReadLatencyTimer(timerPath);
    return ms > 1 ? ms : 0;
}

}  // namespace isp::serial
