// The system's side of the one serial port: a Linux tty (src/posix) or a
// Windows COM port (src/win32).  SerialPort keeps everything both share (the
// port list, the chosen port, the texts, the send buffer, the latency
// warning) and reaches the device only through this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "serial/open_failure.h"
#include "serial/port_environment.h"

namespace isp::serial {

enum class ModemLine { kDtr, kRts };

// Every call but Open, Close, IsOpen and WaitHandle comes only while the
// port is open.
class SystemPort {
  public:
    static constexpr int kNoHandle = -1;

    virtual ~SystemPort() = default;

    // Opens the device at path, keeps other programs off it while it is open
    // and sets the line to baud and parity ('N', 'E' or 'O', either case); a
    // line whose settings the driver refuses still counts as open.  Returns
    // kNone when the port is open, else why not (the port is then closed).
    virtual OpenFault Open(const std::string& path, uint32_t baud, char parity,
                           const PortEnvironment& env) = 0;
    // Gives the port back, and what LowerLatency changed; does nothing when
    // closed.  A port whose device has gone is closed the same way.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // Takes one waiting byte, never waits.  gone: the device has gone (a
    // byte may still have been taken); the caller closes the port.
    virtual bool ReadByte(uint8_t& byte, bool& gone) = 0;
    // Writes every byte, waiting while the driver has no room, for at most
    // budgetMs; what is not taken by then is lost.  False when the device has
    // gone.
    virtual bool Write(const uint8_t* data, std::size_t size, int64_t budgetMs) = 0;
    // Called before a timed clear of the input: a port whose reads are dear
    // drops what the driver holds at once; the clear reads what comes after.
    virtual void DropReceived() = 0;
    // Whether a frame written whole (SerialPort::Write) tells the operator
    // that it went out, as Flush does on every system.
    virtual bool ReportsWholeWrites() const = 0;

    virtual bool Cts() = 0;
    // Raises or drops a modem line; a device without modem lines ignores it.
    virtual void SetModemLine(ModemLine line, bool on) = 0;
    // What a wait sleeps on until input arrives, or kNoHandle.
    virtual int WaitHandle() const = 0;

    // Lowers the receive latency of the port just opened, whose adapter
    // keeps its timer at timerPath (LatencyTimerPath; empty: none), until
    // Close.  Returns the timer's value in ms where it stays above 1 ms, else 0.
    virtual int LowerLatency(const std::string& timerPath) = 0;
};

// The port of the system the program runs on.
std::unique_ptr<SystemPort> MakeSystemPort();

}  // namespace isp::serial
