// The operations of the serial port component that the protocol and the run
// use.  The serial port (src/serial over the system's port) implements it;
// tests substitute a scripted device.
#pragma once

#include <cstdint>
#include <string>

#include "platform/bytes.h"

namespace isp {

class SerialLine {
  public:
    virtual ~SerialLine() = default;

    // Opens the chosen port at 115200 / divisor baud with parity 'N' or 'E';
    // false when no port is chosen or it cannot be opened.
    virtual bool Open(uint16_t divisor, char parity) = 0;
    // Why the last Open (or OpenPort) failed, as one line for the user; empty when it opened or
    // nothing is known.
    virtual std::string OpenFailureReason() const { return std::string(); }
    virtual void Close() = 0;
    // The open port went away under the tool (an unplugged adapter, a closed
    // pseudo-terminal master) and has been closed; cleared when a port is
    // opened or closed on purpose.
    virtual bool Lost() const { return false; }
    // No byte can arrive until the tool writes again.  A real port never
    // promises that; a scripted line can, and lets a long drain end early.
    virtual bool Silent() const { return false; }
    // A line for the status log that the port has for the operator (an
    // adapter that keeps its receive latency), taken once; empty when none.
    // The run writes it before its next line, so no step loses its status.
    virtual std::string TakeNotice() { return std::string(); }
    // Takes one waiting byte; never waits.
    virtual bool ReadByte(uint8_t& byte) = 0;
    // Writes all bytes at once.
    virtual void Write(const Bytes& data) = 0;
    // Appends to the transmit buffer (written whenever it is full) / writes it out.
    virtual void Queue(const Bytes& data) = 0;
    virtual void Flush() = 0;
    // Reads and discards input for ms milliseconds.
    virtual void Drain(uint16_t ms) = 0;
    virtual bool Cts() = 0;
    virtual void SetDtr() = 0;
    virtual void ClearDtr() = 0;
    virtual void SetRts() = 0;
    virtual void ClearRts() = 0;

    // The chosen port (entry 0 of the port names); empty = none chosen.
    virtual std::string ChosenPort() const = 0;
    virtual void SetChosenPort(const std::string& name) = 0;

    // A descriptor that becomes readable when input arrives (-1 when closed),
    // so that waits can sleep until a byte comes.
    virtual int WaitHandle() const = 0;
    // The speed the line runs at now (0 when closed), for traces.
    virtual uint32_t BaudRate() const = 0;
};

}  // namespace isp
