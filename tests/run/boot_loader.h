// A boot loader played by the scripted device, for the steps after ISP-mode
// entry: it answers the greeting with its ready text, tells its version,
// keeps a memory that "k" erases and "#" writes, and describes that memory
// to "L" as the real one does.  Single replies can be scripted per opcode;
// every command is recorded with the line speed and the virtual time it came
// at.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "link_fixture.h"
#include "package/block_signature.h"
#include "package/checksum16.h"
#include "package/program_identity.h"
#include "protocol/block_address.h"
#include "protocol/command_table.h"

namespace isp::test {

// The reply to "Y": "v", the digits with the point, and their sum.
inline Bytes VersionReply(const std::string& digits) {
    Bytes r = Bytes("v") + digits[0] + "." + digits.substr(1, 2);
    uint8_t sum = 0;
    for (char c : r) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    return r + static_cast<char>(sum);
}

// The reply to "W": 64 bytes and their check, which starts at 13.
inline Bytes HeaderReply(const Bytes& header64, int checkOffset = 0) {
    uint8_t check = 13;
    for (char c : header64) check = static_cast<uint8_t>(check + static_cast<uint8_t>(c));
    return header64 + static_cast<char>(check + checkOffset);
}

// The option-byte reply of Kind137351: protection byte, seven pairs, check.
inline Bytes OptionBytesReply(uint8_t protection, const uint8_t* values, bool goodPairs = true) {
    Bytes r(1, static_cast<char>(protection));
    for (int k = 0; k < 7; ++k) {
        r += static_cast<char>(values[k]);
        r += static_cast<char>(goodPairs ? ~values[k] : values[k]);
    }
    Checksum16 c(Checksum16::kVersionA, Checksum16::kVersionB);
    c.Feed(reinterpret_cast<const uint8_t*>(r.data()), r.size());
    return r + static_cast<char>(c.a) + static_cast<char>(c.b);
}

inline const char* ReadyText(ImageKind kind) {
    switch (kind) {
        case ImageKind::Kind512K:
        case ImageKind::Kind25408:
        case ImageKind::Kind120K:
            return "ISP-Ready";
        case ImageKind::Kind28K:
        case ImageKind::Kind56K:
        case ImageKind::Kind137351:
            return "ISP READY";
        default:
            return "ISP ready";
    }
}

class BootLoader {
  public:
    struct Seen {
        Bytes command;
        uint32_t baud;
        uint32_t at;
    };

    BootLoader(ScriptedDevice& line, const uint32_t& clock, ImageKind kind)
        : line_(line), clock_(clock), kind_(kind) {
        ready = ReadyText(kind);
        const BlockRange r = ProgramBlocks(kind);
        for (uint32_t i = r.first; i < r.count; ++i) blockAt_[BlockAddressBytes(kind, i)] = i;
        line.responder = [this](const ScriptedDevice::Exchange& e) { return Answer(e); };
    }

    std::vector<uint8_t> memory = std::vector<uint8_t>(kProgramImageSize, 0xFF);
    Bytes ready;                                    // the reply to the greeting
    Bytes version = VersionReply("106");            // the reply to "Y"
    Bytes header;                                   // 64 bytes for "W"; empty: silent
    std::optional<Bytes> legacyCheck;               // the reply to "L" 80 FF
    Bytes options;                                  // the reply to "5"
    Bytes blank = "...+";                           // the reply to the blank check
    bool keepsWrites = true;                        // false: "#" is acknowledged, not kept
    std::map<uint8_t, std::deque<Bytes>> scripted;  // replies by opcode, taken first
    std::vector<Seen> seen;                         // every command, in order
    int greetings = 0;

    // The commands with opcode op, in order.
    std::vector<Bytes> Commands(uint8_t op) const {
        std::vector<Bytes> c;
        for (const Seen& s : seen)
            if (static_cast<uint8_t>(s.command[0]) == op) c.push_back(s.command);
        return c;
    }
    // The opcodes in order, as a string (for sequences such as "\xC4Y\xC4Y").
    Bytes Opcodes() const {
        Bytes o;
        for (const Seen& s : seen) o += s.command[0];
        return o;
    }
    // The description of block i as the device sends it.
    Bytes Describe(uint32_t i) const {
        const uint8_t* block = &memory[kBlockSize * i];
        if (KindHasSignatureTable(kind_)) {
            const uint32_t s = BlockSignature(SignatureBlockAddress(kind_, i), block);
            return Hex(
                {int(s >> 24) & 0xFF, int(s >> 16) & 0xFF, int(s >> 8) & 0xFF, int(s) & 0xFF});
        }
        Checksum16 c(Checksum16::kVersionA, Checksum16::kVersionB);
        c.Feed(block, kBlockSize);
        return Hex({c.a, c.b, c.a ^ 0xFF, c.b ^ 0xFF});
    }
    // Puts the image into memory, as if it had been written before.
    void Hold(const std::vector<uint8_t>& image) {
        const BlockRange r = ProgramBlocks(kind_);
        std::copy(image.begin() + kBlockSize * r.first, image.begin() + kBlockSize * r.count,
                  memory.begin() + kBlockSize * r.first);
    }

  private:
    Bytes Answer(const ScriptedDevice::Exchange& e) {
        if (!e.isCommand) {
            if (e.written != "Start ISP mode\r\n") return "";
            ++greetings;
            return ready;
        }
        seen.push_back({e.command, line_.BaudRate(), clock_});
        const uint8_t op = static_cast<uint8_t>(e.command[0]);
        auto s = scripted.find(op);
        if (s != scripted.end() && !s->second.empty()) {
            Bytes reply = s->second.front();
            s->second.pop_front();
            return reply;
        }
        switch (op) {
            case opcode::kModuleVersion:
                return version;
            case opcode::kReadHeader:
                return header.empty() ? Bytes() : HeaderReply(header);
            case opcode::kReadOptions:
                return options;
            case opcode::kBlankCheck:
                return blank;
            case opcode::kReadBlockCheck: {
                if (legacyCheck && e.command == Bytes("L\x80\xFF")) return *legacyCheck;
                auto b = blockAt_.find(e.command.substr(1));
                return b == blockAt_.end() ? Bytes() : Describe(b->second);
            }
            case opcode::kErase: {
                const BlockRange r = ProgramBlocks(kind_);
                std::fill(memory.begin() + kBlockSize * r.first,
                          memory.begin() + kBlockSize * r.count, 0xFF);
                return "+";
            }
            case opcode::kWriteBlock: {
                const int width = BlockAddressWidth(kind_);
                auto b = blockAt_.find(e.command.substr(1, width));
                if (b == blockAt_.end() || e.command.size() != 1 + width + kBlockSize) return "-";
                if (keepsWrites)
                    std::copy(e.command.begin() + 1 + width, e.command.end(),
                              memory.begin() + kBlockSize * b->second);
                return "+";
            }
            default:
                return "+";
        }
    }

    ScriptedDevice& line_;
    const uint32_t& clock_;
    ImageKind kind_;
    std::map<Bytes, uint32_t> blockAt_;
};

}  // namespace isp::test
