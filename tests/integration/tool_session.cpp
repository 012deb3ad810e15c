/*
 * Takes a device over a serial port from its entry prompt to a verified memory image, writing each
 * step's status to the log as it goes. Enter opens the port, so it comes before the handshake, the
 * speed raise and the programming passes, which all send commands over the same link. Replies are
 * timed through the shared WaitBudget, and a command that fails shows in the shared AbortFlag,
 * which the steps test after their exchanges. Steps that return a string give an empty one for
 * success and the reason otherwise.
 */
#include "tool_session.h"

#include "config/settings.h"
#include "package/checksum16.h"
#include "protocol/block_address.h"
#include "protocol/command_table.h"
#include "protocol/hex_text.h"
#include "protocol/memory_compare.h"

namespace isp::integration {

namespace {

// A wait starts by loading kWait into WaitBudget. A budget below kThreshold afterwards counts as a
// timeout, even if some bytes came.
constexpr uint32_t kWait = 1200;
constexpr uint32_t kThreshold = 200;
constexpr int kMaxPasses = 3;
// Seven option bytes start here, so an image given to OptionBytes must hold at least 137344 + 7 =
// 137351 bytes.
constexpr uint32_t kOptionOffset = 137344;

Bytes B(std::initializer_list<uint8_t> bytes) {
    Bytes out;
    for (uint8_t b : bytes) out.push_back(static_cast<char>(b));
    return out;
}

serial::PortEnvironment FolderEnvironment(const std::string& portDir) {
    serial::PortEnvironment env;
    env.portDir = portDir;
    env.lockDir.clear();  // pseudo-terminals take no lock files
    return env;
}

// These two kinds get the random key commands in the handshake and a second erase before
// programming.
bool IsLegacy(ImageKind kind) {
    return kind == ImageKind::Kind32K || kind == ImageKind::Kind64K;
}

}  // namespace

// The device code and kind are set before anything is sent, because the later steps branch on
// them. The port is only chosen here; Enter opens it. The key has the low 16 bits of the tick
// count on top and a random number below: ticks 0x12345 and random 0x00AB give 0x234500AB.
ToolSession::ToolSession(const std::string& portDir, const std::string& portName,
                         uint8_t deviceCode, ImageKind kind, const std::string& tracePath)
    : op(log_), port(op, FolderEnvironment(portDir)), link(op, port, state, context, tracePath) {
    context.DeviceCode = deviceCode;
    context.ImageKind = kind;
    port.ListPorts();
    port.SetChosenPort(portName);
    // A fresh key for the run, as the run seeds it.
    state.scrambler.key = (op.TickCount() & 0xFFFFu) << 16 | op.Random(65535);
}

// Success means only that AbortFlag is clear after the command. The flag is not cleared here, so
// callers must stop at the first false.
bool ToolSession::Exec(const Bytes& command, bool longWait) {
    link.ExecCommand(command, longWait);
    return !state.AbortFlag;
}

// Sends the entry packet at one speed and waits for '?', if wanted at another speed: a
// reopenDivisor of 0 keeps the port as it is. False means that the port did not open or that the
// wait was aborted.
bool ToolSession::Enter(uint16_t divisor, const Bytes& packet, uint16_t reopenDivisor) {
    op.AddLine("Starting ISP mode");
    if (!port.Open(divisor, 'N')) return false;
    port.Drain(100);
    link.SendPacket(packet);
    if (context.DeviceCode == kHexFrameDevice) op.AddLine("sent");
    if (reopenDivisor != 0 && !port.Open(reopenDivisor, 'N')) return false;
    port.Drain(0);
    state.WaitBudget = kWait;
    uint8_t b = 0;
    bool prompt = false;
    do {
        link.PumpTick();
        if (link.RecvByte(b) && b == '?') prompt = true;
    } while (!prompt && !state.AbortFlag);
    // The byte is logged as a decimal number, so the prompt '?' shows as "recd = 63 =".
    if (context.DeviceCode == kHexFrameDevice) op.AddLine("recd = " + std::to_string(b) + " =");
    return prompt;
}

Bytes ToolSession::Greet() {
    link.SendPacket("Start ISP mode\r\n");
    state.WaitBudget = 1400;
    Bytes reply;
    // The loop ends at the ninth tick that finds exactly nine bytes, an abort or a spent budget.
    // The extra ticks let a longer reply go on: a tenth byte stops the count until the budget runs
    // low.
    int counter = 1;
    for (;;) {
        link.PumpTick();
        uint8_t b = 0;
        if (link.RecvByte(b) && reply.size() < 255) reply.push_back(static_cast<char>(b));
        if (reply.size() == 9 || state.AbortFlag || state.WaitBudget < kThreshold)
            if (++counter == 10) break;
    }
    return reply;
}

// Needs the prompt that Enter waited for; the first "ok" closes the status line Enter began.
// Returns an empty string once the link is synchronised, the version settled and any kind-specific
// preparation accepted.
std::string ToolSession::Handshake() {
    op.SetStatus("ok", 4);
    link.SyncLink();
    if (state.AbortFlag) return "link synchronisation aborted";

    op.AddLine("ISP module version");
    int b[6];
    bool good = false;
    for (int tries = 0; !good; ++tries) {
        if (tries == 3) return "no module version in three tries";
        link.SendCommand("Y");
        state.WaitBudget = kWait;
        // A missing byte becomes -1, which cannot equal any expected character or check byte.
        auto await = [this](int& v) {
            uint8_t x = 0;
            v = link.AwaitByte(x) ? x : -1;
        };
        for (int i = 0; i < 4; ++i) await(b[i]);
        // Here the fourth byte is the sum of the three digits: 0x31 + 0x30 + 0x33 = 0x94. Such an
        // answer has no 'v' frame, so it is turned into the '-' with a spent budget that the test
        // below accepts as a module of unknown version.
        if (state.WaitBudget >= kThreshold && b[0] == '1' && b[1] == '0' && b[2] == '3' &&
            b[3] == 0x94) {
            b[0] = '-';
            state.WaitBudget = 0;
        }
        await(b[4]);
        await(b[5]);
        if (state.AbortFlag) return "aborted while reading the module version";
        int sum = 0;
        for (int i = 0; i < 5; ++i) sum += b[i];
        // Either a whole frame came in time with a matching sum, or a '-' was followed by silence.
        // For "v1.09" the five characters add up to 0x13E, so the check byte must be 0x3E.
        // Anything else costs one of the three tries.
        good = (b[0] == 'v' && b[2] == '.' && b[5] == (sum & 0xFF) &&
                state.WaitBudget >= kThreshold) ||
               (b[0] == '-' && state.WaitBudget < kThreshold);
    }
    moduleVersion_ = "000";
    if (state.WaitBudget < kThreshold) {
        op.SetStatus("unknown", 4);
    } else {
        moduleVersion_ = {static_cast<char>(b[1]), static_cast<char>(b[3]),
                          static_cast<char>(b[4])};
        const ImageKind kind = context.ImageKind;
        // Comparing as text works because the version is always three characters here, as "109"
        // for 1.09.
        if (IsLegacy(kind) && moduleVersion_ >= "103") {
            const auto& s = config::Settings();
            const uint8_t constant =
                kind == ImageKind::Kind64K ? s.keyConstantKind64K : s.keyConstantKind32K;
            Bytes d;
            uint8_t sum = 0;
            for (int i = 0; i < 7; ++i) {
                d.push_back(static_cast<char>(op.Random(256)));
                sum = static_cast<uint8_t>(sum + ByteAt(d, d.size() - 1));
            }
            // The eighth byte makes the sum of all eight equal the constant modulo 256. With a
            // constant of 0x50 and a sum of 0x70 it is 0xE0, since 0x70 + 0xE0 = 0x150.
            d.push_back(static_cast<char>(constant - sum));
            if (!Exec("(" + d)) return "key command \"(\" refused";
            // "T" carries the complement of the same eight bytes sent with "(", so both commands
            // must use one draw of random numbers.
            for (char& c : d) c = static_cast<char>(c ^ 0xFF);
            if (!Exec("T" + d)) return "key command \"T\" refused";
        }
        op.SetStatus(moduleVersion_.substr(0, 1) + "." + moduleVersion_.substr(1), 4);
        if (kind == ImageKind::Kind28K || kind == ImageKind::Kind56K) {
            if (!Exec(B({'8', 0x56})) || !Exec(B({'6', 0xAE})))
                return "option register preparation refused";
            op.AddLine("Option registers");
            uint8_t r[3] = {0, 0, 0};
            for (int tries = 0;; ++tries) {
                if (tries == 3) return "option registers not read in three tries";
                link.SendCommand("5");
                state.WaitBudget = kWait;
                // The three reads share one budget, so a late or missing byte fails the whole try,
                // and the registers are judged only after a complete answer.
                for (uint8_t& x : r) link.AwaitByte(x);
                if (state.AbortFlag) return "aborted while reading the option registers";
                if (state.WaitBudget >= kThreshold) break;
            }
            // The two values allowed for the second register differ only in bit 0x08.
            if (r[0] != 0x05 || (r[1] != 0xAE && r[1] != 0xA6) || r[2] != 0x82) {
                op.SetStatus("(0x" + HexByte(r[0]) + ", 0x" + HexByte(r[1]) + ", 0x" +
                                 HexByte(r[2]) + ")  ?",
                             4);
                state.WaitBudget = 0;
                return "unexpected option registers";
            }
            op.SetStatus("ok", 4);
        }
    }
    state.DoubleTiming = true;
    return "";
}

// The word is for the device and goes low byte first, 0xFFF6 as F6 FF; the divisor is for the port
// on this side. Both must mean the same speed, or the link is lost after the '+'.
std::string ToolSession::RaiseSpeed(uint16_t word, uint16_t divisor) {
    op.AddLine("Increase RS speed");
    const Bytes command =
        B({':', static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)});
    bool plus = false;
    for (int tries = 0; !plus && tries <= 3; ++tries) {
        // From the third attempt on, the command goes out at the new speed, which reaches a device
        // that has already switched but whose '+' was lost.
        if (tries == 2) port.Open(divisor, 'N');
        link.SendCommand(command);
        state.WaitBudget = kWait;
        uint8_t b = 0;
        plus = link.AwaitByte(b) && b == '+';
        if (!plus) {
            state.WaitBudget = kWait;
            while (state.WaitBudget >= kThreshold && !state.AbortFlag) link.PumpTick();
        }
        if (state.AbortFlag) return "aborted during the speed raise";
    }
    if (!plus) return "speed raise not acknowledged";
    // The '+' to either of the first two attempts is read at the old speed, so the port may move
    // only after it has come.
    if (!port.Open(divisor, 'N')) return "port does not open at the new speed";
    op.SetStatus("ok", 4);
    return "";
}

bool ToolSession::Compare(const Bytes& image, const std::string& title, bool verify) {
    return CompareWithDevice(link, reinterpret_cast<const uint8_t*>(image.data()), image.size(),
                             title, verify);
}

// Reads the option bytes, corrects them and reads them again until the device itself reports the
// image's values; a write alone never counts as done. The reply has 17 bytes: the protection byte,
// seven pairs of value and complement, and two check bytes over the first 15.
ToolSession::Phase ToolSession::OptionBytes(const Bytes& image, std::string& failure) {
    op.AddLine("Option registers");
    if (!Exec(B({'1', 0x83, 0x22, 0xBD, 0x06, 0x13, 0x24})) ||
        !Exec(B({'1', 0x16, 0x41, 0x83, 0x14, 0x20, 0xCC}))) {
        failure = "option keys refused";
        return Phase::Failed;
    }
    for (;;) {
        Bytes reply;
        for (int tries = 1;; ++tries) {
            if (tries > 3) {
                failure = "option bytes not read in three tries";
                return Phase::Failed;
            }
            link.SendCommand("5");
            state.WaitBudget = kWait;
            reply.clear();
            do {
                link.PumpTick();
                uint8_t b = 0;
                if (link.RecvByte(b)) reply.push_back(static_cast<char>(b));
            } while (reply.size() < 17 && !state.AbortFlag && state.WaitBudget >= kThreshold);
            if (state.AbortFlag) {
                failure = "aborted while reading the option bytes";
                return Phase::Failed;
            }
            // A short reply must not reach the check below, which reads bytes 15 and 16.
            if (reply.size() < 17) continue;
            Checksum16 check(Checksum16::kVersionA, Checksum16::kVersionB);
            check.Feed(reinterpret_cast<const uint8_t*>(reply.data()), 15);
            if (state.WaitBudget >= kThreshold && ByteAt(reply, 15) == check.a &&
                ByteAt(reply, 16) == check.b)
                break;
        }
        if (ByteAt(reply, 0) != 0xAA) {
            if (!Exec(B({'4', 0xAA}))) {
                failure = "protection byte not set";
                return Phase::Failed;
            }
            op.SetStatus("protected", 4);
            op.AddLine("");
            // Goes back to a fresh read with three new tries, since the reply in hand predates the
            // change.
            continue;
        }
        bool inOrder = true;
        for (uint32_t k = 0; k < 7; ++k) {
            const uint8_t o = ByteAt(reply, 1 + 2 * k), c = ByteAt(reply, 2 + 2 * k);
            // Each value must match both its complement and the image: an image byte of 0x05 needs
            // the pair 05 FA.
            inOrder = inOrder && o == (c ^ 0xFF) && o == ByteAt(image, kOptionOffset + k);
        }
        if (inOrder) {
            op.SetStatus("ok", 4);
            return Phase::Done;
        }
        // Taken from the reply before the write, because the restart depends on what the device
        // held earlier. An old value of 5 ends the pass with "unprotect restart", and the device
        // must then be entered anew; 0 to 3 leads to another read.
        const uint8_t first = ByteAt(reply, 1);
        Bytes write = "3";
        for (uint32_t k = 0; k < 7; ++k) {
            write.push_back(image[kOptionOffset + k]);
            write.push_back(static_cast<char>(ByteAt(image, kOptionOffset + k) ^ 0xFF));
        }
        if (!Exec(write)) {
            failure = "option bytes not written";
            return Phase::Failed;
        }
        op.SetStatus("written", 4);
        op.AddLine("");
        if (first > 3) {
            link.AskOperator("Programming must restart in order to unprotect device.", true);
            failure = "unprotect restart";
            return Phase::Failed;
        }
    }
}

// One full pass, in an order that matters: option bytes, erase, blank check, write, verify. Failed
// means a refusal or an abort and ends the work, while Again means a blank check or verify that a
// new erase may put right.
ToolSession::Phase ToolSession::EraseBlankProgramVerify(const Bytes& image, std::string& failure) {
    const ImageKind kind = context.ImageKind;
    auto fail = [&failure](const std::string& what) {
        failure = what;
        return Phase::Failed;
    };
    if (kind == ImageKind::Kind137351) {
        const Phase p = OptionBytes(image, failure);
        if (p != Phase::Done) return p;
    }

    op.AddLine("Erasing");
    link.SyncLink();
    if (state.AbortFlag) return fail("aborted in the synchronisation before erasing");
    if (kind == ImageKind::Kind25408 || kind == ImageKind::Kind120K) {
        if (!Exec(B({'(', 0x16, 0x53, 0x33, 0x02})) || !Exec(B({'T', 0xBC, 0xFD, 0x01, 0xFF})))
            return fail("key sequence refused");
    } else if (kind == ImageKind::Kind512K) {
        if (!Exec(B({'(', 0x60})) || !Exec(B({'T', 0xD0}))) return fail("key sequence refused");
    }
    link.SetTiming(kTimingErase);
    if (state.AbortFlag || !Exec("k", true)) return fail("erase refused");
    if (IsLegacy(kind)) {
        link.SetTiming(kTimingSecondErase);
        if (state.AbortFlag || !Exec("k", true)) return fail("second erase refused");
    }
    op.SetStatus("ok", 4);

    op.AddLine("Blank checking");
    link.SetTiming(kTimingRead);
    if (state.AbortFlag) return fail("timing before the blank check refused");
    link.SendCommand(Bytes(1, static_cast<char>(opcode::kBlankCheck)));
    uint32_t progress = 0;
    do {
        // The budget is reloaded for each answer, so it limits the gap between dots and not the
        // length of the whole check.
        state.WaitBudget = kWait;
        uint8_t c = 0;
        const bool came = link.AwaitByte(c);
        if (state.AbortFlag) return fail("aborted in the blank check");
        if (came && c == '.') {
            progress += BlankCheckStep(kind);
        } else if (came && c == '+') {
            // Zero doubles as the end mark: each '.' adds to the progress, and '+' resets it,
            // which ends the loop.
            progress = 0;
        } else {
            link.WaitQuiet();
            if (state.AbortFlag) return fail("aborted after a failed blank check");
            return Phase::Again;
        }
        op.ShowProgress(static_cast<int32_t>(progress), 8192, 1);
    } while (progress != 0);
    op.SetStatus("ok", 4);

    op.AddLine("Programming");
    link.SetTiming(kTimingWrite);
    if (state.AbortFlag) return fail("timing before programming refused");
    const BlockRange blocks = ProgramBlocks(kind);
    // The count is the index after the last block, not a number of blocks from first: with first 2
    // and count 10, blocks 2 to 9 are visited.
    for (uint32_t i = blocks.first; i < blocks.count; ++i) {
        const Bytes data = image.substr(std::size_t{kBlockSize} * i, kBlockSize);
        // A block of nothing but 0xFF equals erased memory, which the blank check has just
        // confirmed, so it is skipped. Kind137351 gets every block in the range regardless.
        if (kind == ImageKind::Kind137351 || data.find_first_not_of('\xFF') != Bytes::npos) {
            if (!Exec("#" + BlockAddressBytes(kind, i) + data))
                return fail("block " + std::to_string(i) + " not written");
        }
        op.ShowProgress(static_cast<int32_t>(i), static_cast<int32_t>(blocks.count - 1), 1);
    }
    op.SetStatus("ok", 4);

    const bool equal = Compare(image, "Verifying", true);
    // The abort is tested before the result, so that a comparison cut short is not taken for a
    // difference and repeated.
    if (state.AbortFlag) return fail("aborted in the verify");
    if (!equal) {
        op.SetStatus("error", 4);
        return Phase::Again;
    }
    if (kind == ImageKind::Kind137351 && !Exec("2")) return fail("\"2\" refused");
    op.SetStatus("ok", 4);
    return Phase::Done;
}

// Runs up to three passes, each from the start, so a failed verify leads to a new erase and not to
// a rewrite over old data. A Failed pass is not repeated, and its reason is returned.
std::string ToolSession::Program(const Bytes& image) {
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        std::string failure;
        switch (EraseBlankProgramVerify(image, failure)) {
            case Phase::Done:
                return "";
            case Phase::Failed:
                return failure;
            case Phase::Again:
                // Leaves only the switch, so the loop goes on to the next pass.
                break;
        }
    }
    return "erase, blank check or verify failed three times";
}

}  // namespace isp::integration
