// The parts of the serial port that are the same on every system: the port
// list, the trial opens, the chosen port, the failure text, the send buffer
// and the notice for the log.  The system's own file opens, reads, writes
// and closes the port.
#include <algorithm>

#include "serial/port_discovery.h"
#include "serial/port_names.h"
#include "serial/serial_port.h"

namespace isp::serial {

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
    probing_ = true;
    for (int i = 1; i <= PortCount; ++i) {
        available[i] = skip || OpenPort(PortNames[i], 1, 'N');
        Close();
    }
    probing_ = false;
    return available;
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

bool SerialPort::Fail(std::string reason) {
    // One line whatever a port name, path or program name holds.
    for (char& c : reason)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    failure_ = std::move(reason);
    return false;
}

void SerialPort::Queue(const Bytes& data) {
    if (PortHandle == kInvalidHandle) return;
    for (char c : data) {
        if (OutCount >= kOutBufferSize) {
            // Part of a frame: the rest follows at once, so no LineSent.
            WriteAll(OutBuffer.data(), OutCount);
            OutCount = 0;
            if (PortHandle == kInvalidHandle) return;  // lost in that write: drop the rest
        }
        OutBuffer[OutCount++] = static_cast<uint8_t>(c);
    }
}

void SerialPort::Flush() {
    if (PortHandle == kInvalidHandle || OutCount == 0) return;
    WriteAll(OutBuffer.data(), OutCount);
    OutCount = 0;
    if (PortHandle != kInvalidHandle) op_.LineSent();
}

std::string SerialPort::TakeNotice() {
    std::string notice;
    notice.swap(notice_);
    return notice;
}

}  // namespace isp::serial
