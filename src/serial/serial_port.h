// The serial port component without its window side: the port list, the
// chosen port, the one open port and its transmit buffer, on Linux ttys
// (serial_port.cpp) or Windows COM ports (src/win32/serial_port.cpp).
// The Qt component PortList shows the list as radio buttons and hands this
// object to everything that talks to a device.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/operator.h"
#include "platform/serial_line.h"
#include "serial/line_settings.h"
#include "serial/port_environment.h"
#include "serial/port_latency.h"
#include "serial/port_lock.h"

namespace isp::serial {

// The sentence for the user when open(2) of the port `name` at `path` failed
// with err: what is wrong and what to do.  group is the group that owns the
// device file, for permission errors: its name, or its number where no name
// is known (empty when unknown).
std::string OpenErrorText(int err, const std::string& path, const std::string& name,
                          const std::string& group);
// The sentence for a port that another program holds; pid 0 and an empty
// program when the holder is not known.
std::string PortInUseText(const std::string& path, const std::string& name, int pid,
                          const std::string& program);

class SerialPort : public SerialLine {
  public:
    static constexpr int kMaxPorts = 255;
    static constexpr std::size_t kOutBufferSize = 1024;
    static constexpr int kInvalidHandle = -1;

    // The operator lets the window process messages while Drain waits and
    // supplies its clock.
    // flagCalls: the driver's serial-flag calls (replaced by tests).
    explicit SerialPort(Operator& op, PortEnvironment env = PortEnvironment::FromProcess(),
                        SerialFlagCalls flagCalls = SerialFlagCalls::Kernel());
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Port list: entry 0 is the chosen port, entries 1 .. PortCount the
    // listed ports in list order.
    std::array<std::string, kMaxPorts + 1> PortNames;
    int PortCount = 0;
    // The open port's descriptor (on Windows its handle, which fits an int),
    // or kInvalidHandle.
    int PortHandle = kInvalidHandle;
    std::array<uint8_t, kOutBufferSize> OutBuffer{};
    uint16_t OutCount = 0;

    // Closes any open port (so no descriptor or lock outlives it), empties the
    // transmit buffer, and builds the sorted port list with no port chosen.
    void ListPorts();
    // For each listed port 1 .. PortCount, whether it opens at 115200 baud
    // (every port when skip); no port is left open.  Entry 0 is unused.
    std::vector<bool> CheckAvail(bool skip);
    // Opens the port of that name (closing any open one first).
    bool OpenPort(const std::string& name, uint16_t divisor, char parity);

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
    int WaitHandle() const override;
    uint32_t BaudRate() const override { return PortHandle == kInvalidHandle ? 0 : baud_; }

    // The device a port name opens, for showing to the operator.
    std::string DevicePathOf(const std::string& name) const;
    const PortEnvironment& Environment() const { return env_; }
    // The call that hands line settings to the driver; tests put in one that
    // refuses the arbitrary-speed interface.
    void SetLineIoctl(LineIoctl io) { lineIoctl_ = io; }

    // Receives the one line for standard error when an adapter keeps a long
    // receive latency; by default it goes to standard error.
    std::function<void(const std::string&)> onLatencyWarning;

  private:
    // Writes every byte, waiting for the driver to take the rest when it
    // accepts a piece; gives up after a time the line speed cannot explain.
    void WriteAll(const uint8_t* data, std::size_t size);
    // Closes a port whose device has gone (an unplugged adapter, a closed
    // pseudo-terminal master), so later calls do nothing and waits no longer
    // wake on the dead descriptor, and says so in the log once.
    void DeviceLost();
    void CheckHangup();
    // Says in the log that the port cannot run at baud_ here and marks the
    // line lost, so the run ends where it stands; returns false.
    bool SpeedUnavailable(const std::string& path, const std::string& name);
    void ModemLines(bool set, int bits);
    // Records why the open failed (control characters shown as '?', so it
    // stays one line); returns false for the caller to return.
    bool Fail(std::string reason);
    // Brings the receive latency of the port just opened down while it is
    // open (port_latency.h); warns once where it cannot.
    void LowerLatency(const std::string& name, const std::string& path);

    Operator& op_;
    PortEnvironment env_;
    PortLock lock_;
    uint32_t baud_ = 0;
    std::string failure_;
    std::string openName_;  // the name the open port was opened under
    bool lost_ = false;
    LineIoctl lineIoctl_ = SystemLineIoctl;
    PortLatency latency_;
    bool probing_ = false;  // CheckAvail: only whether ports open
    std::string notice_;    // for the log, until the run takes it
    // What only one platform's port needs beside the handle (the pending
    // read of the Win32 port); unused elsewhere.
    struct Native;
    std::unique_ptr<Native> native_;
};

}  // namespace isp::serial
