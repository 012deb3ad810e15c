// The serial port as every system has it: the port list, the trial opens,
// the chosen port, the failure texts, the send buffer, the notices for the
// log and the latency warning.  The system's port opens, reads, writes and
// closes the device.
#include "serial/serial_port.h"

#include <algorithm>

#include "serial/port_discovery.h"
#include "serial/port_latency.h"
#include "serial/port_names.h"

namespace isp::serial {

SerialPort::SerialPort(Operator& op, PortEnvironment env)
    : SerialPort(op, std::move(env), MakeSystemPort()) {}

SerialPort::SerialPort(Operator& op, PortEnvironment env, std::unique_ptr<SystemPort> system)
    : op_(op), env_(std::move(env)), system_(std::move(system)) {}

SerialPort::~SerialPort() {
    Close();
}

void SerialPort::ListPorts() {
    Close();  // never leave an open port or its lock behind
    OutCount = 0;
    std::vector<std::string> names = DiscoverPorts(env_);
    SortPortNames(names);
    PortCount = static_cast<int>(std::min<std::size_t>(names.size(), kMaxPorts));
    for (auto& name : PortNames) name.clear();
    for (int i = 1; i <= PortCount; ++i) PortNames[i] = Cut255(names[i - 1]);
    PortNames[0].clear();
}

std::vector<bool> SerialPort::CheckAvail(bool skip) {
    std::vector<bool> available(static_cast<std::size_t>(PortCount) + 1, false);
    for (int i = 1; i <= PortCount; ++i) available[i] = skip || PortOpens(i);
    return available;
}

bool SerialPort::PortOpens(int i) {
    if (i < 1 || i > PortCount) return false;
    probing_ = true;
    const bool opens = OpenPort(PortNames[i], 1, 'N');
    Close();
    probing_ = false;
    return opens;
}

void SerialPort::SetChosenPort(const std::string& name) {
    PortNames[0] = Cut255(name);
}

std::string SerialPort::DevicePathOf(const std::string& name) const {
    return serial::DevicePathOf(name, env_);
}

bool SerialPort::Open(uint16_t divisor, char parity) {
    if (PortNames[0].empty())
        return Fail(
            "no port chosen: choose one in the port dialog or give its number on the "
            "command line");
    return OpenPort(PortNames[0], divisor, parity);
}

bool SerialPort::OpenPort(const std::string& name, uint16_t divisor, char parity) {
    Close();
    if (divisor == 0) return Fail("port " + name + ": no line speed given (divisor 0)");
    const std::string path = DevicePathOf(name);
    if (path.empty())
        return Fail("port name \"" + name + "\" names no device: choose a port from the list");
    baud_ = 115200u / divisor;
    const OpenFault fault = system_->Open(path, baud_, parity, env_);
    switch (fault.kind) {
        case OpenFault::Kind::kNone:
            break;
        // Talking on at another speed would only look like a silent device.
        case OpenFault::Kind::kSpeedUnavailable:
            return SpeedUnavailable(path, name);
        case OpenFault::Kind::kUnreadable:
            openName_ = name;
            ReportLost("The " + PortLabel(path, name) +
                       " was lost: check the adapter and the cable");
            return Fail(OpenFaultText(fault, path, name));
        default:
            return Fail(OpenFaultText(fault, path, name));
    }
    openName_ = name;
    failure_.clear();
    if (!probing_) LowerLatency(name, path);
    return true;
}

void SerialPort::Close() {
    lost_ = false;
    system_->Close();
}

bool SerialPort::Fail(std::string reason) {
    // One line whatever a port name, path or program name holds.
    for (char& c : reason)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    failure_ = std::move(reason);
    return false;
}

bool SerialPort::SpeedUnavailable(const std::string& path, const std::string& name) {
    const std::string reason = "The " + PortLabel(path, name) + " cannot be set to " +
                               std::to_string(baud_) +
                               " baud: this system offers only the standard speeds";
    // The run ends at its next wait, as on a lost port, and the log says why.
    ReportLost(reason);
    return Fail(reason);
}

void SerialPort::DeviceLost() {
    Close();
    ReportLost("The " + PortLabel(DevicePathOf(openName_), openName_) +
               " was lost: check the adapter and the cable");
}

void SerialPort::ReportLost(const std::string& line) {
    // The run ends on it (its waits stop at once); the operator learns why.
    lost_ = true;
    op_.AddLine(line);
}

void SerialPort::LowerLatency(const std::string& name, const std::string& path) {
    const std::string timer = LatencyTimerPath(env_, name, path);
    const int ms = system_->LowerLatency(timer);
    if (ms <= 0 || !reportedTimers_.insert(timer).second) return;
    const std::string warning = LatencyWarning(PortLabel(path, name), ms);
    if (onLatencyWarning)
        onLatencyWarning(warning);
    else
        WarnOnStandardError(warning);
    notice_ = LatencyLogLine(ms);
}

bool SerialPort::ReadByte(uint8_t& byte) {
    if (!IsOpen()) return false;
    bool gone = false;
    const bool got = system_->ReadByte(byte, gone);
    if (gone) DeviceLost();
    return got;
}

void SerialPort::WriteAll(const uint8_t* data, std::size_t size) {
    // Ten bits a byte, twice the time the line needs, and two seconds more.
    const int64_t budgetMs = 2000 + static_cast<int64_t>(size) * 20000 / (baud_ ? baud_ : 1);
    if (!system_->Write(data, size, budgetMs)) DeviceLost();
}

void SerialPort::Write(const Bytes& data) {
    if (!IsOpen() || data.empty()) return;
    WriteAll(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    if (IsOpen() && system_->ReportsWholeWrites()) op_.LineSent();
}

void SerialPort::Queue(const Bytes& data) {
    if (!IsOpen()) return;
    for (char c : data) {
        if (OutCount >= kOutBufferSize) {
            // Part of a frame: the rest follows at once, so no LineSent.
            WriteAll(OutBuffer.data(), OutCount);
            OutCount = 0;
            if (!IsOpen()) return;  // lost in that write: drop the rest
        }
        OutBuffer[OutCount++] = static_cast<uint8_t>(c);
    }
}

void SerialPort::Flush() {
    if (!IsOpen() || OutCount == 0) return;
    WriteAll(OutBuffer.data(), OutCount);
    OutCount = 0;
    if (IsOpen()) op_.LineSent();
}

void SerialPort::Drain(uint16_t ms) {
    const uint32_t startTick = op_.TickCount();
    const uint16_t start = static_cast<uint16_t>(startTick);
    // A clear of 0 ms takes at most the one byte a read would deliver, so
    // it drops nothing at once.
    if (ms > 0 && IsOpen()) system_->DropReceived();
    uint16_t elapsed = 0;
    do {
        uint8_t scratch;
        // A clear whose time is up (ms = 0 always) does not wait in a pass
        // of the window for bytes that are not there; otherwise it sleeps
        // until the next byte or its end.
        if (!ReadByte(scratch) && elapsed < ms) op_.WaitUntil(WaitHandle(), startTick + ms);
        elapsed = static_cast<uint16_t>(static_cast<uint16_t>(op_.TickCount()) - start);
    } while (elapsed < ms);
}

bool SerialPort::Cts() {
    return IsOpen() && system_->Cts();
}

void SerialPort::SetLine(ModemLine line, bool on) {
    if (IsOpen()) system_->SetModemLine(line, on);
}

void SerialPort::SetDtr() {
    SetLine(ModemLine::kDtr, true);
}
void SerialPort::ClearDtr() {
    SetLine(ModemLine::kDtr, false);
}
void SerialPort::SetRts() {
    SetLine(ModemLine::kRts, true);
}
void SerialPort::ClearRts() {
    SetLine(ModemLine::kRts, false);
}

std::string SerialPort::TakeNotice() {
    std::string notice;
    notice.swap(notice_);
    return notice;
}

}  // namespace isp::serial
