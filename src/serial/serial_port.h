// The serial port component without its window side: the port list, the
// chosen port, the one open port and its transmit buffer.  The device itself
// is the system's port (system_port.h): a Linux tty or a Windows COM port.
// The port dialogs show the list and hand this object to everything that
// talks to a device.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/operator.h"
#include "platform/serial_line.h"
#include "serial/open_failure.h"
#include "serial/port_environment.h"
#include "serial/system_port.h"

namespace isp::serial {

class SerialPort : public SerialLine {
  public:
    static constexpr int kMaxPorts = 255;
    static constexpr std::size_t kOutBufferSize = 1024;
    static constexpr int kInvalidHandle = SystemPort::kNoHandle;

    // The operator lets the window process messages while Drain waits and
    // supplies its clock.
    explicit SerialPort(Operator& op, PortEnvironment env = PortEnvironment::FromProcess());
    // With the system's port given, as tests give one with stand-in calls.
    SerialPort(Operator& op, PortEnvironment env, std::unique_ptr<SystemPort> system);
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Port list: entry 0 is the chosen port, entries 1 .. PortCount the
    // listed ports in list order.
    std::array<std::string, kMaxPorts + 1> PortNames;
    int PortCount = 0;
    std::array<uint8_t, kOutBufferSize> OutBuffer{};
    uint16_t OutCount = 0;

    // Closes any open port (so no descriptor or lock outlives it), empties the
    // transmit buffer, and builds the sorted port list with no port chosen.
    void ListPorts();
    // For each listed port 1 .. PortCount, whether it opens at 115200 baud
    // (every port when skip); no port is left open.  Entry 0 is unused.
    std::vector<bool> CheckAvail(bool skip);
    // Whether listed port i (1 .. PortCount) opens at 115200 baud; it is
    // closed again at once.  One step of CheckAvail, for a dialog that shows
    // before its scan ends.
    bool PortOpens(int i);
    // Opens the port of that name (closing any open one first).
    bool OpenPort(const std::string& name, uint16_t divisor, char parity);
    bool IsOpen() const { return system_->IsOpen(); }

    // SerialLine
    bool Open(uint16_t divisor, char parity) override;
    std::string OpenFailureReason() const override { return failure_; }
    void Close() override;
    bool Lost() const override { return lost_; }
    std::string TakeNotice() override;
    bool ReadByte(uint8_t& byte) override;
    void Write(const Bytes& data) override;
    void Queue(const Bytes& data) override;
    void Flush() override;
    void Drain(uint16_t ms) override;
    bool Cts() override;
    void SetDtr() override;
    void ClearDtr() override;
    void SetRts() override;
    void ClearRts() override;
    std::string ChosenPort() const override { return PortNames[0]; }
    void SetChosenPort(const std::string& name) override;
    int WaitHandle() const override { return system_->WaitHandle(); }
    uint32_t BaudRate() const override { return IsOpen() ? baud_ : 0; }

    // The device a port name opens, for showing to the operator.
    std::string DevicePathOf(const std::string& name) const;
    const PortEnvironment& Environment() const { return env_; }

    // Receives the one line for standard error when an adapter keeps a long
    // receive latency; by default it goes to standard error.
    std::function<void(const std::string&)> onLatencyWarning;

  private:
    // Writes every byte within a time the line speed explains; a device
    // that went away in it closes the port.
    void WriteAll(const uint8_t* data, std::size_t size);
    // Closes a port whose device has gone (an unplugged adapter, a closed
    // pseudo-terminal master), so later calls do nothing and waits no longer
    // wake on the dead descriptor, and says so in the log once.
    void DeviceLost();
    // Marks the line lost and tells the log why; the run ends where it stands.
    void ReportLost(const std::string& line);
    // Says in the log that the port cannot run at baud_ here and marks the
    // line lost, so the run ends where it stands; returns false.
    bool SpeedUnavailable(const std::string& path, const std::string& name);
    void SetLine(ModemLine line, bool on);
    // Records why the open failed (control characters shown as '?', so it
    // stays one line); returns false for the caller to return.
    bool Fail(std::string reason);
    // Brings the receive latency of the port just opened down while it is
    // open; warns once for each adapter where it cannot.
    void LowerLatency(const std::string& name, const std::string& path);

    Operator& op_;
    PortEnvironment env_;
    std::unique_ptr<SystemPort> system_;
    uint32_t baud_ = 0;
    std::string failure_;
    std::string openName_;  // the name the open port was opened under
    bool lost_ = false;
    bool probing_ = false;  // CheckAvail: only whether ports open
    std::string notice_;    // for the log, until the run takes it
    // The adapters already warned about, by the place of their timer.
    std::set<std::string> reportedTimers_;
};

}  // namespace isp::serial
