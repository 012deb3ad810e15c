/*
 * Plays the device's boot loader on the far end of the serial line. Feed takes the line byte by
 * byte: ReceiveFrameByte assembles, descrambles and checks frames, WatchGreeting looks at the
 * bytes between them, and a complete command goes to Execute, which changes memory or state and
 * answers through the host. Commands count only after the greeting, and some need keys or earlier
 * steps first, which the state cleared by Reset keeps track of. While the module awaits its
 * update, erase, blank check, block write and block check work on the module area instead of the
 * firmware's memory.
 */
#include "boot_loader.h"

#include <cstdio>

#include "config/settings.h"
#include "device_profile.h"
#include "memory_layout.h"
#include "package/block_signature.h"
#include "package/checksum16.h"
#include "protocol/hex_text.h"

namespace isp::sim {

namespace {

const char kGreeting[] = "Start ISP mode\r\n";
constexpr uint32_t kOptionOffset = 137344;  // Kind137351: the 7 option bytes in the image
// The first module version that needs no update payload.
const char kFirstUpdatedVersion[] = "109";

bool IsLegacy(ImageKind kind) {
    const ImageKind k = EffectiveKind(kind);
    return k == ImageKind::Kind32K || k == ImageKind::Kind64K;
}

Bytes B(std::initializer_list<uint8_t> bytes) {
    Bytes out;
    for (uint8_t b : bytes) out.push_back(static_cast<char>(b));
    return out;
}

}  // namespace

std::string CommandName(const Bytes& c) {
    if (c.empty()) return "empty";
    switch (ByteAt(c, 0)) {
        case 0xC4:
            return "C4 link key";
        case 0x8A:
            return "8A timing";
        case 'Z':
            return "Z timing";
        case ':':
            return ": line speed";
        case 'Y':
            return "Y module version";
        case '(':
            return "( key 1";
        case 'T':
            return "T key 2";
        case '8':
            return "8 option register prepare";
        case '6':
            return "6 option register set";
        case '5':
            return "5 read option registers";
        case '1':
            return "1 option key";
        case '4':
            return "4 protection byte";
        case '3':
            return "3 write option bytes";
        case '2':
            return "2 finish option bytes";
        case 'W':
            return "W read header";
        case 'L':
            return "L block check";
        case 0x1D:
            return "1D module control";
        case 'k':
            return "k erase";
        case 0x95:
            return "95 blank check";
        case '#':
            return "# write block";
        case 0xF4:
            return "F4 restart";
        default:
            return "unknown " + HexByte(ByteAt(c, 0));
    }
}

BootLoader::BootLoader(const SimOptions& options, Bytes& memory, Bytes& moduleArea,
                       uint32_t clockHz)
    : options_(options),
      memory_(memory),
      moduleArea_(moduleArea),
      clockHz_(clockHz),
      link_(config::Settings().keyStepConstant),
      moduleFormat_(options.moduleFormat),
      moduleVersion_(options.moduleVersion) {
    // Reset leaves protection_ and register2_ alone, so what the commands 4 and 6 set in them
    // survives it.
    protection_ = options.protectedStart ? 0x00 : 0xAA;
    register2_ = options.optionRegisters[1];
}

std::string BootLoader::ModuleVersion() const {
    switch (moduleFormat_) {
        case ModuleFormat::Old:
            return "old";
        case ModuleFormat::Dash:
            return "dash";
        case ModuleFormat::New:
            break;
    }
    return moduleVersion_;
}

// Decides where the memory commands go and what a restart does. Versions are compared as text,
// which orders three-digit strings properly: "103" < "109".
bool BootLoader::ModuleAwaitsUpdate() const {
    // A module that does not tell its version counts as old, as the tool
    // counts it.
    return options_.deviceCode == kUpdatableDevice && moduleArea_.size() == kModuleAreaSize &&
           (moduleFormat_ != ModuleFormat::New || moduleVersion_ < kFirstUpdatedVersion);
}

// Worked out afresh for each command, since a finished update changes the answer. The memory
// member is a reference, so writes through the result reach the real bytes.
BootLoader::Target BootLoader::MemoryTarget() {
    if (ModuleAwaitsUpdate()) return {ImageKind::Kind32K, moduleArea_, true};
    return {EffectiveKind(options_.kind), memory_, false};
}

// Back to a link in clear with no frame begun, no keys given and no update progress. The module's
// format and version are kept, so a finished update is not undone here.
void BootLoader::Reset(bool greeted) {
    link_.scrambling = false;
    link_.key = 0;
    afterZero_ = false;
    inFrame_ = false;
    raw_.clear();
    plain_.clear();
    line_.clear();
    greeted_ = greeted;
    keyFirst_.clear();
    unlocked_ = false;
    optionKeys_ = 0;
    payloadErased_ = false;
    payloadWritten_ = false;
    payloadVerified_.reset();
}

void BootLoader::SetLinkKey(uint32_t key) {
    link_.key = key;
    link_.scrambling = true;
}

// Drops a half-received frame or greeting but keeps the key and scrambling; the next 00 00 starts
// afresh. raw_ and plain_ need no clearing, because the frame start does it.
void BootLoader::Garbled() {
    afterZero_ = false;
    inFrame_ = false;
    line_.clear();
}

// Zero is the escape byte: 00 00 starts a frame, 00 69 ends it, 00 55 is a zero in the data and 00
// BA resynchronises. A frame holds a length n, n command bytes and two check bytes, so in clear
// the command F4 travels as 00 00 01 F4 a b 00 69. Returns true only at the end of a frame whose
// length and check bytes are right; a bad frame is dropped without a sign.
bool BootLoader::ReceiveFrameByte(uint8_t b, Bytes& command, bool& resync) {
    auto data = [&](uint8_t d) {
        if (!inFrame_) return;
        // The length byte comes first and is not scrambled, so it goes to raw_ alone and plain_
        // starts at the command byte.
        if (raw_.empty()) {
            raw_.push_back(static_cast<char>(d));
            if (d == 0) inFrame_ = false;  // a command has at least one byte
            return;
        }
        // n + 3 covers the length byte, n command bytes and two check bytes; for n = 1, a fifth
        // byte drops the frame.
        if (raw_.size() >= static_cast<std::size_t>(ByteAt(raw_, 0)) + 3) {
            inFrame_ = false;  // longer than its length byte says
            return;
        }
        raw_.push_back(static_cast<char>(d));
        plain_.push_back(static_cast<char>(link_.DescrambleByte(d)));
    };
    if (afterZero_) {
        afterZero_ = false;
        switch (b) {
            case 0x00:  // frame start
                inFrame_ = true;
                raw_.clear();
                plain_.clear();
                return false;
            case 0x55:  // a data zero
                data(0);
                return false;
            case 0x69: {  // frame end
                if (!inFrame_) return false;
                inFrame_ = false;
                const std::size_t n = raw_.empty() ? 0 : ByteAt(raw_, 0);
                if (n == 0 || raw_.size() != n + 3) return false;
                Checksum16 sum(Checksum16::kFrameA, Checksum16::kFrameB);
                // The check runs over the length and the descrambled bytes, so a frame scrambled
                // with another key normally fails here.
                sum.Step(static_cast<uint8_t>(n));
                for (std::size_t i = 0; i < n; ++i) sum.Step(ByteAt(plain_, i));
                if (sum.a != ByteAt(plain_, n) || sum.b != ByteAt(plain_, n + 1)) return false;
                command = plain_.substr(0, n);
                return true;
            }
            case 0xBA:  // resynchronisation: receiver reset, link in clear
                inFrame_ = false;
                // The key itself stays stored; only its use ends. A new link key turns scrambling
                // on again.
                link_.scrambling = false;
                resync = true;
                return false;
            default:
                inFrame_ = false;
                return false;
        }
    }
    if (b == 0) {
        afterZero_ = true;
        return false;
    }
    data(b);
    return false;
}

// Tells the opcode as its byte arrives, before the frame is complete, and must be asked before
// that byte is fed. raw_ holding just the length byte means the opcode is next.
bool BootLoader::PeekOpcode(uint8_t byte, uint8_t& opcode) const {
    // The opcode is the first byte after the length byte; a zero travels as 00 55.
    if (!inFrame_ || raw_.size() != 1) return false;
    if (afterZero_ ? byte != 0x55 : byte == 0) return false;
    // Descrambling on a copy leaves link_ as it was for the real receive of the same byte.
    LinkScrambler copy = link_;
    opcode = copy.DescrambleByte(afterZero_ ? 0 : byte);
    return true;
}

bool BootLoader::FeedFrameOnly(uint8_t byte, Bytes& command) {
    bool resync = false;
    return ReceiveFrameByte(byte, command, resync);
}

void BootLoader::WatchGreeting(uint8_t byte, BootHost& host) {
    line_.push_back(static_cast<char>(byte));
    const std::size_t n = sizeof(kGreeting) - 1;
    // Keeps a sliding window of the greeting's length, so the greeting is found after noise:
    // "xxStart ISP mode\r\n" still matches.
    if (line_.size() > n) line_.erase(0, line_.size() - n);
    if (line_ == kGreeting) {
        line_.clear();
        host.Note("greeting");
        greeted_ = true;
        host.Send(ReadyText(options_.kind), 0);  // the firmware's kind, also while old
    }
}

void BootLoader::Feed(uint8_t byte, BootHost& host) {
    // Taken before ReceiveFrameByte changes the frame state; afterwards the byte ending a frame
    // would look like one outside it.
    const bool outside = !inFrame_ && !afterZero_ && byte != 0;
    Bytes command;
    bool resync = false;
    const bool complete = ReceiveFrameByte(byte, command, resync);
    if (resync) host.Note("resync");
    if (outside) WatchGreeting(byte, host);
    if (complete) {
        if (!greeted_) {
            host.Note("frame before the greeting ignored");
            return;
        }
        Execute(command, host);
    }
}

void BootLoader::Reply(BootHost& host, const Bytes& bytes, uint32_t busyUs, bool follows) {
    host.Send(bytes, busyUs, follows);
}

bool BootLoader::KeyRequired(const Target& target) const {
    // The payload pass of the tool gives no key: its handshake was made for
    // the firmware, and the Kind32K payload has no key before its erase.
    if (target.moduleArea) return false;
    switch (target.kind) {
        case ImageKind::Kind120K:
        case ImageKind::Kind25408:
        case ImageKind::Kind512K:
            return true;
        case ImageKind::Kind32K:
        case ImageKind::Kind64K:
            return moduleFormat_ == ModuleFormat::New && moduleVersion_ >= "103";
        default:
            return false;
    }
}

// The host is told of the restart in every case, then either the firmware or the boot loader is
// started. The boot loader comes back only after a completed update, with the new version already
// in place.
void BootLoader::Restart(BootHost& host) {
    host.FirmwareRestarted();
    if (!ModuleAwaitsUpdate()) {
        host.RestartFirmware();
        return;
    }
    // Erase, write and a check of each block must all have happened; a write after the checks
    // resets them, so the order is enforced too.
    if (!payloadErased_ || !payloadWritten_ || !payloadVerified_.all()) {
        host.Note("update payload not written and verified: the module stays " + ModuleVersion());
        host.RestartFirmware();
        return;
    }
    moduleFormat_ = ModuleFormat::New;
    moduleVersion_ = options_.updatedModuleVersion;
    host.Note("ISP module updated to " + moduleVersion_);
    host.RestartBootLoader();
}

void BootLoader::Execute(const Bytes& c, BootHost& host) {
    // The host may take a command away first: Mute leaves it unanswered and unexecuted, Nak
    // answers "-" without executing it.
    const BootHost::Fate fate = host.CommandReceived(c);
    if (fate == BootHost::Fate::Mute) return;
    if (fate == BootHost::Fate::Nak) {
        Reply(host, "-");
        return;
    }
    const ImageKind kind = EffectiveKind(options_.kind);
    const Bytes args = c.substr(1);
    const std::size_t n = args.size();
    const Bytes plus = "+", minus = "-";
    switch (ByteAt(c, 0)) {
        case 0xC4: {
            if (n != 4) return Reply(host, minus);
            uint32_t key = 0;
            // Lowest byte first: 78 56 34 12 gives 12345678 (hex).
            for (int i = 3; i >= 0; --i) key = key << 8 | ByteAt(args, static_cast<std::size_t>(i));
            // Takes effect with the next frame, since this one is already descrambled.
            link_.key = key;
            link_.scrambling = true;
            return Reply(host, plus);
        }
        case 0x8A:
            return Reply(host, n == 2 ? plus : minus);
        case 'Z':
            return Reply(host, args == B({0x08}) ? plus : minus);
        case ':': {
            if (n != 2) return Reply(host, minus);
            // Low byte first. A word that gives no speed is refused before anything changes.
            const uint16_t word = static_cast<uint16_t>(ByteAt(args, 0) | ByteAt(args, 1) << 8);
            const uint32_t baud = SpeedFromWord(word, clockHz_);
            if (baud == 0) return Reply(host, minus);
            Reply(host, plus);  // acknowledged at the old speed
            host.ChangeSpeed(baud);
            return;
        }
        case 'Y': {
            if (n != 0) return Reply(host, minus);
            if (moduleFormat_ == ModuleFormat::Dash) return Reply(host, minus);
            // 94 is the sum of the three characters: 31 + 30 + 33 (hex).
            if (moduleFormat_ == ModuleFormat::Old) return Reply(host, B({'1', '0', '3', 0x94}));
            const std::string& v = moduleVersion_;
            // Needs three characters: "109" becomes "v1.09", whose sum 13E (hex) is cut to the
            // byte 3E.
            Bytes r = Bytes("v") + v[0] + "." + v.substr(1, 2);
            uint8_t sum = 0;
            for (char ch : r) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(ch));
            r.push_back(static_cast<char>(sum));
            return Reply(host, r);
        }
        case '(': {
            // A new try forgets the earlier one, so a failed ( leaves T nothing to match.
            keyFirst_.clear();
            bool ok = false;
            // Legacy kinds accept any eight bytes whose sum modulo 256 is the kind's constant; the
            // other kinds with a key take one fixed value.
            if (IsLegacy(kind) && n == 8) {
                uint8_t sum = 0;
                for (char ch : args) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(ch));
                const auto& s = config::Settings();
                ok = sum ==
                     (kind == ImageKind::Kind64K ? s.keyConstantKind64K : s.keyConstantKind32K);
            } else if (kind == ImageKind::Kind120K || kind == ImageKind::Kind25408) {
                ok = args == B({0x16, 0x53, 0x33, 0x02});
            } else if (kind == ImageKind::Kind512K) {
                ok = args == B({0x60});
            }
            if (ok) keyFirst_ = args;
            return Reply(host, ok ? plus : minus);
        }
        case 'T': {
            Bytes expected;
            if (IsLegacy(kind)) {
                // The second legacy key is the first with every bit inverted, so 16 is followed by
                // E9 (hex).
                for (char ch : keyFirst_) expected.push_back(static_cast<char>(ch ^ 0xFF));
            } else if (kind == ImageKind::Kind120K || kind == ImageKind::Kind25408) {
                expected = B({0xBC, 0xFD, 0x01, 0xFF});
            } else if (kind == ImageKind::Kind512K) {
                expected = B({0xD0});
            }
            // Without the test for an empty first key, a legacy kind would take a T without
            // arguments, as expected is then empty too.
            const bool ok = !keyFirst_.empty() && args == expected;
            keyFirst_.clear();
            if (ok) unlocked_ = true;
            return Reply(host, ok ? plus : minus);
        }
        case '8':
            if (kind != ImageKind::Kind28K && kind != ImageKind::Kind56K) return Reply(host, minus);
            return Reply(host, args == B({0x56}) ? plus : minus);
        case '6':
            if ((kind != ImageKind::Kind28K && kind != ImageKind::Kind56K) || args != B({0xAE}))
                return Reply(host, minus);
            register2_ = 0xAE;
            return Reply(host, plus);
        case '5': {
            if (n != 0) return Reply(host, minus);
            if (kind == ImageKind::Kind28K || kind == ImageKind::Kind56K)
                return Reply(host, B({options_.optionRegisters[0], register2_,
                                      options_.optionRegisters[2]}));
            if (kind != ImageKind::Kind137351 || optionKeys_ < 2) return Reply(host, minus);
            // The reply is 17 bytes: the protection byte, seven option bytes each followed by its
            // complement, and two check bytes.
            Bytes r(1, static_cast<char>(protection_));
            for (uint32_t k = 0; k < 7; ++k) {
                const uint8_t o = ByteAt(memory_, kOptionOffset + k);
                r.push_back(static_cast<char>(o));
                r.push_back(static_cast<char>(o ^ 0xFF));
            }
            Checksum16 sum(Checksum16::kVersionA, Checksum16::kVersionB);
            for (char ch : r) sum.Step(static_cast<uint8_t>(ch));
            r.push_back(static_cast<char>(sum.a));
            r.push_back(static_cast<char>(sum.b));
            return Reply(host, r);
        }
        case '1': {
            if (kind != ImageKind::Kind137351) return Reply(host, minus);
            // Two keys in order: the first lifts the count to 1, the second to 2. Giving the first
            // again at 2 falls back to 1, and an unknown key to 0.
            if (optionKeys_ == 0 && args == B({0x83, 0x22, 0xBD, 0x06, 0x13, 0x24})) {
                optionKeys_ = 1;
            } else if (optionKeys_ >= 1 && args == B({0x16, 0x41, 0x83, 0x14, 0x20, 0xCC})) {
                optionKeys_ = 2;
            } else if (args == B({0x83, 0x22, 0xBD, 0x06, 0x13, 0x24})) {
                optionKeys_ = 1;
            } else {
                optionKeys_ = 0;
                return Reply(host, minus);
            }
            return Reply(host, plus);
        }
        case '4':
            if (kind != ImageKind::Kind137351 || args != B({0xAA})) return Reply(host, minus);
            protection_ = 0xAA;
            return Reply(host, plus);
        case '3': {
            if (kind != ImageKind::Kind137351 || n != 14 || optionKeys_ < 2)
                return Reply(host, minus);
            // All seven pairs are checked before the first is stored, so a refused command changes
            // nothing. A pair is the value and its complement, such as 02 FD.
            for (std::size_t k = 0; k < 7; ++k)
                if ((ByteAt(args, 2 * k) ^ 0xFF) != ByteAt(args, 2 * k + 1))
                    return Reply(host, minus);
            // Read before the loop overwrites it, because the reset depends on the old value.
            const uint8_t before = ByteAt(memory_, kOptionOffset);
            for (std::size_t k = 0; k < 7; ++k) memory_[kOptionOffset + k] = args[2 * k];
            Reply(host, plus);
            // Lifting a read protection takes a reset of the device.
            if (before > 3) {
                host.Note("option bytes unprotected: the device resets");
                host.RestartFirmware();
            }
            return;
        }
        case '2':
            return Reply(host, kind == ImageKind::Kind137351 && n == 0 ? plus : minus);
        case 'W': {
            if (n != 0) return Reply(host, minus);
            const Bytes header = memory_.substr(HeaderOffset(kind), 64);
            // The sum starts at 13, not 0: 64 bytes of FF add up to C0 modulo 256, so the last
            // byte is then CD.
            uint8_t sum = 13;
            for (char ch : header) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(ch));
            return Reply(host, header + static_cast<char>(sum));
        }
        case 'L': {
            const Target t = MemoryTarget();
            uint32_t block;
            if (!BlockFromAddress(t.kind, args, block)) return Reply(host, minus);
            const auto* data = reinterpret_cast<const uint8_t*>(t.memory.data()) + 128 * block;
            // Asking for a block's check is what marks it verified; whether the tool found the
            // answer right is not known here.
            if (t.moduleArea) payloadVerified_.set(block);
            Bytes r;
            if (KindHasSignatureTable(t.kind)) {
                const uint32_t s = BlockSignature(SignatureBlockAddress(t.kind, block), data);
                r = B({static_cast<uint8_t>(s >> 24), static_cast<uint8_t>(s >> 16),
                       static_cast<uint8_t>(s >> 8), static_cast<uint8_t>(s)});
            } else {
                Checksum16 sum(Checksum16::kVersionA, Checksum16::kVersionB);
                sum.Feed(data, 128);
                // Both forms of answer are four bytes long; here the last two repeat the sum
                // inverted.
                r = B({sum.a, sum.b, static_cast<uint8_t>(sum.a ^ 0xFF),
                       static_cast<uint8_t>(sum.b ^ 0xFF)});
            }
            return Reply(host, r);
        }
        case 0x1D:
            return Reply(host, args == B({0x12}) || args == B({0x00}) ? plus : minus);
        case 'k': {
            const Target t = MemoryTarget();
            if (n != 0 || (KeyRequired(t) && !unlocked_)) return Reply(host, minus);
            const MemoryLayout l = LayoutOf(t.kind);
            // Only the blocks from firstBlock up to but not including blockEnd are erased; what
            // lies outside keeps its contents.
            for (uint32_t i = 128 * l.firstBlock; i < 128 * l.blockEnd; ++i) t.memory[i] = '\xFF';
            if (t.moduleArea) {
                host.Note("module area erased");
                payloadErased_ = true;
                payloadWritten_ = false;
                payloadVerified_.reset();
            } else {
                host.FirmwareErased();
            }
            return Reply(host, plus, EraseUs(t.kind));
        }
        case 0x95: {
            if (n != 0) return Reply(host, minus);
            const Target t = MemoryTarget();
            const MemoryLayout l = LayoutOf(t.kind);
            const uint32_t begin = 128 * l.firstBlock, end = 128 * l.blockEnd;
            const uint32_t dots = BlankCheckDots(t.kind);
            // One "." per slice as soon as the slice is checked.
            const uint32_t sliceUs = BlankCheckUs(t.kind) / dots;
            // Slices share the range without gaps even when it does not divide evenly: 1000 bytes
            // in 3 slices would end at 333, 666 and 1000. The product is 64 bits wide so that it
            // cannot wrap.
            for (uint32_t d = 0; d < dots; ++d) {
                const uint32_t from =
                    begin + static_cast<uint32_t>(static_cast<uint64_t>(end - begin) * d / dots);
                const uint32_t to =
                    begin +
                    static_cast<uint32_t>(static_cast<uint64_t>(end - begin) * (d + 1) / dots);
                for (uint32_t i = from; i < to; ++i)
                    if (ByteAt(t.memory, i) != 0xFF) {
                        host.Note("not blank at image offset " + std::to_string(i));
                        // Stops at the first byte that is not FF; the last argument tells the host
                        // whether dots went before.
                        return Reply(host, minus, sliceUs, d > 0);
                    }
                Reply(host, ".", sliceUs, d > 0);
            }
            return Reply(host, plus, 0, true);
        }
        case '#': {
            const Target t = MemoryTarget();
            const MemoryLayout l = LayoutOf(t.kind);
            const std::size_t a = static_cast<std::size_t>(l.addressBytes);
            uint32_t block;
            if (n != a + 128 || !BlockFromAddress(t.kind, args.substr(0, a), block))
                return Reply(host, minus);
            if (KeyRequired(t) && !unlocked_) return Reply(host, minus);
            // Flash programming can only clear bits; an unerased block keeps them.
            for (std::size_t i = 0; i < 128; ++i)
                t.memory[128 * block + i] =
                    static_cast<char>(ByteAt(t.memory, 128 * block + i) & ByteAt(args, a + i));
            if (t.moduleArea) {
                // Counts only after an erase; a write to a module area not erased leaves the
                // update incomplete.
                payloadWritten_ = payloadErased_;
                payloadVerified_.reset();  // a verify counts only after the last write
            }
            return Reply(host, plus, BlockWriteUs(t.kind));
        }
        case 0xF4:
            if (n != 0) return Reply(host, minus);
            Reply(host, plus);
            Restart(host);
            return;
        default:
            return Reply(host, minus);
    }
}

}  // namespace isp::sim
