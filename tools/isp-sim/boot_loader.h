// The boot loader (ISP module) of the emulated device: greeting and ready
// text, the command frame receiver with its link scrambler and checks, every
// command of the table with its reply, and the module's own version, which a
// module of code 40 older than 1.09 replaces by an update payload.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

#include "platform/bytes.h"
#include "protocol/link_scrambler.h"
#include "sim_options.h"

namespace isp::sim {

// What the boot loader needs from the device around it.
class BootHost {
  public:
    virtual ~BootHost() = default;
    // Queues a reply after the device's own work (erase, block write, a slice
    // of the blank check) of busyUs, which starts when the previous reply
    // has been queued; the work takes time only when the wire is paced.
    // follows: the bytes continue the reply already begun (the faults that
    // delay a reply or put noise before it act once per reply).
    virtual void Send(const Bytes& bytes, uint32_t busyUs, bool follows = false) = 0;
    // Switches the line after everything queued so far has gone out.
    virtual void ChangeSpeed(uint32_t baud) = 0;
    // Leaves the boot loader for the running firmware once the output is out.
    virtual void RestartFirmware() = 0;
    // The module has taken its update: it restarts into its new boot loader,
    // which offers itself with "?" at the restart speed.
    virtual void RestartBootLoader() = 0;
    // A decoded command (its opcode and arguments); returns how it is to be
    // answered.
    enum class Fate { Answer, Nak, Mute };
    virtual Fate CommandReceived(const Bytes& command) = 0;
    virtual void Note(const std::string& text) = 0;
    // The firmware memory was erased: until the next restart command the
    // firmware is not whole, and it cannot run at power-on.
    virtual void FirmwareErased() {}
    // The restart command (F4): the tool restarts only a device it has
    // finished with, so the firmware counts as whole again.
    virtual void FirmwareRestarted() {}
};

// The device whose ISP module can be replaced by an update payload, and its
// module area, where the payload is written in the Kind32K layout.
constexpr int kUpdatableDevice = 40;
constexpr uint32_t kModuleAreaSize = 32768;

class BootLoader {
  public:
    // memory holds the firmware in image layout; moduleArea is empty or, for
    // a device whose module can be updated, the area the payload goes to.
    BootLoader(const SimOptions& options, Bytes& memory, Bytes& moduleArea, uint32_t clockHz);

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
    // The module version as the option gives it: three digits, "old" or "dash".
    std::string ModuleVersion() const;
    // A module of code 40 older than 1.09: its memory commands serve the
    // module area in the Kind32K form until an update payload was taken.
    bool ModuleAwaitsUpdate() const;

    // Whether byte, fed next, would carry the opcode of a frame, and which
    // opcode it would decode to; changes nothing (isp-sim places its line
    // faults on the frames of one command with it).
    bool PeekOpcode(uint8_t byte, uint8_t& opcode) const;

    // Decodes a complete plain command (used by the key exchange of entry,
    // which shares the frame).  Returns false when no frame completed.
    bool FeedFrameOnly(uint8_t byte, Bytes& command);

  private:
    // The memory that "L", "#", "k" and 95 work on, and the kind whose
    // addresses, timing and rules apply there.
    struct Target {
        ImageKind kind;
        Bytes& memory;
        bool moduleArea;
    };
    Target MemoryTarget();

    void Execute(const Bytes& command, BootHost& host);
    void Reply(BootHost& host, const Bytes& bytes, uint32_t busyUs = 0, bool follows = false);
    void Restart(BootHost& host);
    bool ReceiveFrameByte(uint8_t byte, Bytes& command, bool& resync);
    void WatchGreeting(uint8_t byte, BootHost& host);
    bool KeyRequired(const Target& target) const;

    const SimOptions& options_;
    Bytes& memory_;
    Bytes& moduleArea_;
    uint32_t clockHz_;
    LinkScrambler link_;
    ModuleFormat moduleFormat_;
    std::string moduleVersion_;

    // The update payload in this run of the boot loader: erased, written
    // since, and which blocks were read back with "L" after the last write.
    bool payloadErased_ = false;
    bool payloadWritten_ = false;
    std::bitset<kModuleAreaSize / 128> payloadVerified_;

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
