// The boot loader (ISP module) of the emulated device: greeting and ready
// text, the command frame receiver with its link scrambler and checks, and
// every command of the table with its reply.
#pragma once

#include <cstdint>
#include <string>

#include "isp/link_scrambler.h"
#include "platform/bytes.h"
#include "sim_options.h"

namespace isp::sim {

// What the boot loader needs from the device around it.
class BootHost {
  public:
    virtual ~BootHost() = default;
    // Queues a reply; processingMs is the device's own work before it (erase,
    // block write), honoured when the wire is paced.
    virtual void Send(const Bytes& bytes, uint32_t processingMs) = 0;
    // Switches the line after everything queued so far has gone out.
    virtual void ChangeSpeed(uint32_t baud) = 0;
    // Leaves the boot loader for the running firmware once the output is out.
    virtual void RestartFirmware() = 0;
    // A decoded command (for the trace); returns how it is to be answered.
    enum class Fate { Answer, Nak, Mute };
    virtual Fate CommandReceived(const std::string& name) = 0;
    virtual void Note(const std::string& text) = 0;
};

class BootLoader {
  public:
    BootLoader(const SimOptions& options, Bytes& memory, uint32_t clockHz);

    // A fresh start of the boot loader: receiver reset, scrambling off, no keys.
    void Reset(bool greeted);
    // Starts with a link key agreed during entry (key exchange).
    void SetLinkKey(uint32_t key);

    // One byte from the line, already free of any HexFrame wrapping.
    void Feed(uint8_t byte, BootHost& host);
    // Bytes that arrived garbled: the receiver loses the frame in progress.
    void Garbled();

    bool Greeted() const { return greeted_; }
    const LinkScrambler& Scrambler() const { return link_; }
    uint8_t ProtectionByte() const { return protection_; }

    // Decodes a complete plain command (used by the key exchange of entry,
    // which shares the frame).  Returns false when no frame completed.
    bool FeedFrameOnly(uint8_t byte, Bytes& command);

  private:
    void Execute(const Bytes& command, BootHost& host);
    void Reply(BootHost& host, const Bytes& bytes, uint32_t ms = 0);
    bool ReceiveFrameByte(uint8_t byte, Bytes& command, bool& resync);
    void WatchGreeting(uint8_t byte, BootHost& host);
    bool KeyRequired() const;

    const SimOptions& options_;
    Bytes& memory_;
    uint32_t clockHz_;
    LinkScrambler link_;

    // Frame receiver.
    bool afterZero_ = false;
    bool inFrame_ = false;
    Bytes raw_;         // length byte and the scrambled bytes seen so far
    Bytes plain_;       // de-scrambled bytes (command, then A and B)
    std::string line_;  // text outside frames, for the greeting

    bool greeted_ = false;
    Bytes keyFirst_;  // the arguments of the last accepted "("
    bool unlocked_ = false;
    int optionKeys_ = 0;  // Kind137351: option keys given in order
    uint8_t protection_ = 0xAA;
    uint8_t register2_ = 0;
};

// Names of the commands, for the trace.
std::string CommandName(const Bytes& command);

}  // namespace isp::sim
