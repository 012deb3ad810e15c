// A scripted device on the serial line for tests.  It reads what the tool
// writes the way a boot loader does (resynchronisation packets, command
// frames with stuffing, scrambling and check, the key hand-over, optionally
// HexFrames) and answers each exchange from a queue, a failure count or a
// responder callback.  Every write is recorded.  Replies become readable at
// once; a test that wants them later feeds them from the operator's pump.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/serial_line.h"
#include "protocol/link_scrambler.h"

namespace isp::test {

class ScriptedDevice : public SerialLine {
  public:
    // One write the device took as a request: a decoded command frame, or any
    // other write (isCommand false: entry codes, greetings, raw packets).
    struct Exchange {
        Bytes written;  // the packet as written (inside its HexFrame, if any)
        Bytes command;  // the plain command, opcode first (commands only)
        bool isCommand = false;
    };
    using Responder = std::function<Bytes(const Exchange&)>;

    ScriptedDevice();

    // --- scripting -------------------------------------------------------
    // Answers, one per exchange, taken before the responder is asked.
    std::deque<Bytes> replies;
    Responder responder;
    // The next failNext exchanges are answered with failReply (default: silence).
    int failNext = 0;
    Bytes failReply;
    // Exchanges are command frames (true) or every write (false).
    bool decodeCommands = true;
    // Traffic travels in HexFrames: writes are unwrapped, replies wrapped.
    bool hexFrames = false;
    // Makes bytes readable now, outside any exchange.
    void Feed(const Bytes& bytes);
    // Promises silence once everything fed was read (bytes come only as
    // answers to writes), as a scripted line may.
    bool silentWhenRead = false;
    // The device side of the link scrambler (key handed over by C4).
    LinkScrambler scrambler;

    // --- records ---------------------------------------------------------
    std::vector<Bytes> writes;  // every write on the line, in order
    std::vector<Exchange> exchanges;
    std::vector<Bytes> commands;  // the plain commands, in order
    int resyncs = 0;              // resynchronisation packets seen
    int badFrames = 0;            // frames the device could not read
    int clears = 0;               // Drain calls
    Bytes Written() const;        // all writes joined
    std::size_t Pending() const { return input_.size() - inputPos_; }
    // Commands whose opcode is op.
    int CountCommands(uint8_t op) const;

    // --- the line --------------------------------------------------------
    bool open = true;
    uint32_t baud = 115200;
    bool cts = false, dtr = false, rts = false;
    std::vector<uint16_t> initDivisors;

    bool Open(uint16_t divisor, char parity) override;
    void Close() override { open = false; }
    bool ReadByte(uint8_t& byte) override;
    bool Silent() const override { return silentWhenRead && Pending() == 0; }
    void Write(const Bytes& data) override { OnWrite(data); }
    void Queue(const Bytes& data) override { pendingAdd_ += data; }
    void Flush() override;
    void Drain(uint16_t ms) override;
    bool Cts() override { return cts; }
    void SetDtr() override { dtr = true; }
    void ClearDtr() override { dtr = false; }
    void SetRts() override { rts = true; }
    void ClearRts() override { rts = false; }
    std::string ChosenPort() const override { return port_; }
    void SetChosenPort(const std::string& name) override { port_ = name; }
    int WaitHandle() const override { return -1; }
    uint32_t BaudRate() const override { return open ? baud : 0; }

  private:
    void OnWrite(const Bytes& data);
    bool DecodeFrame(const Bytes& packet, Bytes& command);

    Bytes input_;
    std::size_t inputPos_ = 0;
    Bytes pendingAdd_;
    std::string port_ = "/dev/ttyS0";
};

}  // namespace isp::test
