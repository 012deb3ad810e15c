// The serial port on Windows: a COM port opened through the device namespace
// for overlapped I/O.  One one-byte read is always pending while the port is
// open; its event is the handle the pump sleeps on, so a wait wakes at once
// on a byte and costs nothing while the line is quiet.
#pragma once

#include <windows.h>

#include "serial/system_port.h"
#include "win32/port_lock.h"

namespace isp::serial {

class ComPort : public SystemPort {
  public:
    ComPort();
    ~ComPort() override;
    ComPort(const ComPort&) = delete;
    ComPort& operator=(const ComPort&) = delete;

    OpenFault Open(const std::string& path, uint32_t baud, char parity,
                   const PortEnvironment& env) override;
    void Close() override;
    bool IsOpen() const override { return port_ != INVALID_HANDLE_VALUE; }
    bool ReadByte(uint8_t& byte, bool& gone) override;
    bool Write(const uint8_t* data, std::size_t size, int64_t budgetMs) override;
    // What the driver holds goes at once: each byte read is an overlapped
    // read of its own.
    void DropReceived() override;
    // The window's pump passes at the waits for the reply instead.
    bool ReportsWholeWrites() const override { return false; }
    bool Cts() override;
    void SetModemLine(ModemLine line, bool on) override;
    int WaitHandle() const override;
    // The driver's timer is only read here, never changed.
    int LowerLatency(const std::string& timerPath) override;

  private:
    // Starts the one pending read; false when the port failed.
    bool StartRead();

    HANDLE port_ = INVALID_HANDLE_VALUE;
    HANDLE readEvent_;
    HANDLE writeEvent_;
    OVERLAPPED read_{};
    uint8_t byte_ = 0;      // where the pending read puts its byte
    bool pending_ = false;  // a read was started and its result not yet taken
    PortLock lock_;
};

}  // namespace isp::serial
