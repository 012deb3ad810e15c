// The faults isp-sim can be told to show (--fault): bytes from the tool
// dropped or corrupted, bytes to the tool dropped, corrupted, delayed or
// preceded by noise, commands answered with "-" or not at all.  The injector
// counts what crosses the line, decides where each fault takes effect and
// notes it for the trace; the device applies what it decides.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "boot_loader.h"
#include "platform/bytes.h"
#include "sim_options.h"

namespace isp::sim {

class FaultInjector {
  public:
    // faults and notes must outlive the injector; each fault that acts is
    // noted in notes.
    FaultInjector(const std::vector<Fault>& faults, std::vector<std::string>& notes);

    // --- From the tool ---
    // Every byte from the tool, before the device hears it: false when it is
    // lost (dropped, or the device never woke); a corrupted byte is changed.
    bool OnToolByte(uint8_t& byte);
    // A byte on its way into the boot loader: the faults placed on the
    // frames of one command act on the byte that carries the opcode.
    bool OnFrameByte(uint8_t& byte, const BootLoader& loader);

    // --- Commands ---
    // A command the boot loader decoded, the number-th of the session: how
    // it is answered.  Arms the faults placed on its reply.
    BootHost::Fate OnCommand(uint8_t opcode, uint32_t number);
    // A reply of the boot loader (follows: the bytes continue a reply
    // already begun, which these leave alone): the device's extra time
    // before it,
    uint64_t ReplyDelayUs(bool follows) const;
    // the noise sent before it (empty when none),
    Bytes TakeNoiseBeforeReply(bool follows);
    // and its first byte dropped or corrupted.
    void OnReplyStart(Bytes& reply, bool follows);

    // --- To the tool ---
    // Bytes the device queues, not before atUs: the first of the session
    // (the answer to the entry) carry the faults placed on the entry.
    void OnEmission(Bytes& bytes, uint64_t& atUs);
    // The bytes as they go onto the line, counted over the session: those
    // dropped are left out of the result, those corrupted are changed.
    Bytes OnLineBytes(const Bytes& wire);

    // Power off and on: a device that fell silent at a place starts afresh;
    // a mute counted over the session, and a device that never wakes, stay.
    void OnPowerCycle();

  private:
    using Fate = BootHost::Fate;
    void Note(const std::string& text) { notes_.push_back(text); }

    const std::vector<Fault>& faults_;
    std::vector<std::string>& notes_;
    uint64_t rxBytes_ = 0, txBytes_ = 0;
    std::map<uint8_t, uint32_t> framesHeard_;     // per opcode: frames whose opcode byte came
    std::map<uint8_t, uint32_t> commandsServed_;  // per opcode: commands decoded
    bool entryReplySent_ = false;                 // the first reply of the session went out
    bool deaf_ = false;                           // mute@entry: the device never wakes
    bool muted_ = false;                          // a placed mute took effect
    bool noisePending_ = false;
    bool dropReplyByte_ = false, corruptReplyByte_ = false;  // the next reply's first byte
    uint32_t extraDelayMs_ = 0;
};

}  // namespace isp::sim
