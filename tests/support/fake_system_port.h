// A system port without a device, for what SerialPort does on every system:
// it opens as the test says, reads the bytes the test puts in, keeps what is
// written and records the calls.  The test keeps the Device while SerialPort
// owns the port.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "serial/system_port.h"

namespace isp::test {

class FakeSystemPort : public serial::SystemPort {
  public:
    struct Device {
        serial::OpenFault answer;  // what the next opens give
        std::string input;         // bytes that wait to be read
        bool gone = false;         // reads and writes find the device gone
        bool reportsWholeWrites = true;
        // The timer's value LowerLatency leaves above 1 ms for a timer; 0
        // when it came down or there is none.
        std::function<int(const std::string& timerPath)> latency;

        bool open = false;
        std::string written;
        int drops = 0;
        std::vector<std::string> lowered;  // the timers of LowerLatency
    };

    explicit FakeSystemPort(Device& device) : d_(device) {}

    serial::OpenFault Open(const std::string&, uint32_t, char,
                           const serial::PortEnvironment&) override {
        d_.open = d_.answer.kind == serial::OpenFault::Kind::kNone;
        return d_.answer;
    }
    void Close() override { d_.open = false; }
    bool IsOpen() const override { return d_.open; }
    bool ReadByte(uint8_t& byte, bool& gone) override {
        gone = d_.gone;
        if (d_.input.empty()) return false;
        byte = static_cast<uint8_t>(d_.input[0]);
        d_.input.erase(0, 1);
        return true;
    }
    bool Write(const uint8_t* data, std::size_t size, int64_t) override {
        if (d_.gone) return false;
        d_.written.append(reinterpret_cast<const char*>(data), size);
        return true;
    }
    void DropReceived() override { ++d_.drops; }
    bool ReportsWholeWrites() const override { return d_.reportsWholeWrites; }
    bool Cts() override { return false; }
    void SetModemLine(serial::ModemLine, bool) override {}
    int WaitHandle() const override { return d_.open ? 7 : kNoHandle; }
    int LowerLatency(const std::string& timerPath) override {
        d_.lowered.push_back(timerPath);
        return d_.latency ? d_.latency(timerPath) : 0;
    }

  private:
    Device& d_;
};

}  // namespace isp::test
