/*
 * Disturbs the emulated device's traffic at set points: bytes from the tool, opcode bytes, whole
 * commands, the start of replies and bytes on the line. Each hook keeps its own count and scans
 * the fault list for entries whose place and number match. OnCommand must run before a command's
 * reply is built, since it decides the fate and arms the flags that ReplyDelayUs,
 * TakeNoiseBeforeReply and OnReplyStart then use.
 */
#include "fault_injection.h"

namespace isp::sim {

namespace {

constexpr uint64_t kMs = 1000;
const Bytes kNoise("\xA5\x5A\x13\xE7", 4);

}  // namespace

FaultInjector::FaultInjector(const std::vector<Fault>& faults, std::vector<std::string>& notes)
    : faults_(faults), notes_(notes) {
    for (const Fault& f : faults_) {
        // A Delay with count 0 applies to every command. It is added here too, so that it already
        // holds before the first OnCommand works out the delay anew.
        if (f.type == FaultType::Delay && f.place == FaultPlace::Count && f.n == 0)
            extraDelayMs_ += f.ms;
        if (f.type == FaultType::MuteAfter && f.place == FaultPlace::Entry) deaf_ = true;
    }
}

bool FaultInjector::OnToolByte(uint8_t& byte) {
    // Counted even while deaf, so that the note is written only for the first byte.
    ++rxBytes_;
    if (deaf_) {
        if (rxBytes_ == 1) Note("fault: muted from the entry on");
        return false;
    }
    for (const Fault& f : faults_) {
        // A fault of the entry acts on the first byte heard (its n is 1).
        if (f.place == FaultPlace::Command || f.n != rxBytes_) continue;
        if (f.type == FaultType::DropRx) {
            Note("fault: byte " + std::to_string(rxBytes_) + " from the tool dropped");
            return false;
        }
        if (f.type == FaultType::CorruptRx) {
            Note("fault: byte " + std::to_string(rxBytes_) + " from the tool corrupted");
            // Flips one bit, so 0x3F becomes 0x2F. The scan goes on, and a later DropRx for the
            // same byte can still swallow it.
            byte ^= 0x10;
        }
    }
    return true;
}

bool FaultInjector::OnFrameByte(uint8_t& byte, const BootLoader& loader) {
    uint8_t opcode = 0;
    if (!loader.PeekOpcode(byte, opcode)) return true;
    // Counts opcodes as heard, including those then dropped or corrupted. commandsServed_ counts
    // only commands that reach OnCommand, so the two numbers may differ for one opcode.
    const uint32_t nth = ++framesHeard_[opcode];
    for (const Fault& f : faults_) {
        if (f.place != FaultPlace::Command || f.command != opcode || f.n != nth) continue;
        const std::string which = CommandName(Bytes(1, static_cast<char>(opcode)));
        if (f.type == FaultType::DropRx) {
            Note("fault: opcode byte of " + which + " #" + std::to_string(nth) + " dropped");
            return false;
        }
        if (f.type == FaultType::CorruptRx) {
            Note("fault: opcode byte of " + which + " #" + std::to_string(nth) + " corrupted");
            byte ^= 0x10;
        }
    }
    return true;
}

BootHost::Fate FaultInjector::OnCommand(uint8_t opcode, uint32_t number) {
    const uint32_t nth = ++commandsServed_[opcode];
    // Clears what the previous command armed; the standing delay is added again in the loop below.
    extraDelayMs_ = 0;
    noisePending_ = dropReplyByte_ = corruptReplyByte_ = false;
    Fate fate = Fate::Answer;
    for (const Fault& f : faults_) {
        // This command is the fault's place: the n-th of the session, or the
        // n-th of its opcode.
        const bool here = f.place == FaultPlace::Count
                              ? f.n == number
                              : f.place == FaultPlace::Command && f.command == opcode && f.n == nth;
        switch (f.type) {
            case FaultType::Nak:
                if (here) fate = Fate::Nak;
                break;
            case FaultType::MuteAfter:
                // By count, the n-th command is still answered and silence starts with the next: n
                // = 5 mutes from command 6. By opcode, the matching command itself is already
                // muted.
                if (f.place == FaultPlace::Count ? number > f.n : here) muted_ = true;
                break;
            case FaultType::Noise:
                if (here) noisePending_ = true;
                break;
            case FaultType::Delay:
                if ((f.place == FaultPlace::Count && f.n == 0) || here) extraDelayMs_ += f.ms;
                if (here) Note("fault: reply delayed by " + std::to_string(f.ms) + " ms");
                break;
            case FaultType::DropTx:
                // With a count, DropTx and CorruptTx refer to line bytes and are left to
                // OnLineBytes.
                if (here && f.place == FaultPlace::Command) dropReplyByte_ = true;
                break;
            case FaultType::CorruptTx:
                if (here && f.place == FaultPlace::Command) corruptReplyByte_ = true;
                break;
            default:
                break;
        }
    }
    // Silence overrides a "-" answer and lasts until OnPowerCycle.
    if (muted_) fate = Fate::Mute;
    if (fate == Fate::Nak) Note("fault: answered \"-\"");
    if (fate == Fate::Mute) {
        Note("fault: muted");
        noisePending_ = dropReplyByte_ = corruptReplyByte_ = false;
        extraDelayMs_ = 0;
    }
    return fate;
}

// A part that follows another gets no delay, so each reply is delayed once.
uint64_t FaultInjector::ReplyDelayUs(bool follows) const {
    return follows ? 0 : extraDelayMs_ * kMs;
}

Bytes FaultInjector::TakeNoiseBeforeReply(bool follows) {
    if (!noisePending_ || follows) return Bytes();
    noisePending_ = false;
    Note("fault: noise before the reply");
    return kNoise;
}

void FaultInjector::OnReplyStart(Bytes& reply, bool follows) {
    // An empty reply leaves the flags armed for the next non-empty one.
    if (follows || reply.empty() || !(dropReplyByte_ || corruptReplyByte_)) return;
    // When both are armed, dropping wins and the corruption is discarded with it.
    if (dropReplyByte_) {
        Note("fault: reply's first byte dropped");
        reply.erase(0, 1);
    } else {
        Note("fault: reply's first byte corrupted");
        reply[0] = static_cast<char>(reply[0] ^ 0x10);
    }
    dropReplyByte_ = corruptReplyByte_ = false;
}

void FaultInjector::OnEmission(Bytes& bytes, uint64_t& atUs) {
    if (entryReplySent_ || bytes.empty()) return;
    // Set even when no entry fault exists, and not reset by OnPowerCycle, so only the first
    // non-empty emission can be hit.
    entryReplySent_ = true;
    for (const Fault& f : faults_) {
        // Checked again in the loop because a DropTx may have emptied a one-byte reply. Faults
        // apply in list order: a DropTx after Noise removes a noise byte.
        if (f.place != FaultPlace::Entry || bytes.empty()) continue;
        switch (f.type) {
            case FaultType::DropTx:
                Note("fault: first reply's first byte dropped");
                bytes.erase(0, 1);
                break;
            case FaultType::CorruptTx:
                Note("fault: first reply's first byte corrupted");
                bytes[0] = static_cast<char>(bytes[0] ^ 0x10);
                break;
            case FaultType::Noise:
                Note("fault: noise before the first reply");
                bytes.insert(0, kNoise);
                break;
            case FaultType::Delay:
                Note("fault: first reply delayed by " + std::to_string(f.ms) + " ms");
                atUs += f.ms * kMs;
                break;
            default:
                break;
        }
    }
}

Bytes FaultInjector::OnLineBytes(const Bytes& wire) {
    Bytes out;
    for (char c : wire) {
        // Counts across calls and includes dropped bytes, so n is a position in the undamaged
        // stream: after byte 3 is dropped, the next is still byte 4.
        ++txBytes_;
        bool drop = false;
        for (const Fault& f : faults_) {
            if (f.place != FaultPlace::Count || f.n != txBytes_) continue;
            if (f.type == FaultType::DropTx) drop = true;
            if (f.type == FaultType::CorruptTx) c = static_cast<char>(c ^ 0x10);
        }
        if (drop)
            Note("fault: byte " + std::to_string(txBytes_) + " to the tool dropped");
        else
            out.push_back(c);
    }
    return out;
}

// Lifts only the silence of OnCommand; deaf_ and the counters carry on.
void FaultInjector::OnPowerCycle() {
    if (muted_) {
        muted_ = false;
        Note("power cycle: no longer silent");
    }
}

}  // namespace isp::sim
