// The serial port on Linux: a tty opened non-blocking, kept from other
// programs (port_lock.h), set through termios2 (line_settings.h), with the
// adapter's latency lowered while it is open (port_latency.h).
#pragma once

#include "posix/line_settings.h"
#include "posix/port_latency.h"
#include "posix/port_lock.h"
#include "serial/system_port.h"

namespace isp::serial {

// The calls through which the port reaches the driver where tests put in
// stand-ins: pseudo-terminals refuse the serial flags, and a test refuses
// the arbitrary-speed interface to play a system without it.
struct TtyCalls {
    LineIoctl lineIoctl = SystemLineIoctl;
    SerialFlagCalls serialFlags = SerialFlagCalls::Kernel();
};

class TtyPort : public SystemPort {
  public:
    explicit TtyPort(TtyCalls calls = TtyCalls());
    ~TtyPort() override;
    TtyPort(const TtyPort&) = delete;
    TtyPort& operator=(const TtyPort&) = delete;

    OpenFault Open(const std::string& path, uint32_t baud, char parity,
                   const PortEnvironment& env) override;
    void Close() override;
    bool IsOpen() const override { return fd_ >= 0; }
    bool ReadByte(uint8_t& byte, bool& gone) override;
    bool Write(const uint8_t* data, std::size_t size, int64_t budgetMs) override;
    // A read of the non-blocking tty is cheap: the clear's own reads take
    // what waits.
    void DropReceived() override {}
    bool ReportsWholeWrites() const override { return true; }
    bool Cts() override;
    void SetModemLine(ModemLine line, bool on) override;
    int WaitHandle() const override { return fd_; }
    int LowerLatency(const std::string& timerPath) override;

  private:
    LineIoctl lineIoctl_;
    PortLatency latency_;
    PortLock lock_;
    int fd_ = kNoHandle;
};

}  // namespace isp::serial
