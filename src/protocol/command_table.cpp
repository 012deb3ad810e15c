/*
 * Describes the boot loader's commands as data and sets how long an acknowledgement may take.
 * FindCommand searches the same table that CommandTable hands out, while the wait and the progress
 * display are worked out separately from the effective kind and the caller's longWait flag. A
 * change to the long wait of a kind therefore needs a look at both functions.
 */
#include "protocol/command_table.h"

namespace isp {

const std::vector<CommandInfo>& CommandTable() {
    using namespace opcode;
    // Built once on the first call and kept until the program ends, so references and pointers
    // into it stay valid. The values follow the field order of CommandInfo; swapping two of the
    // texts would still compile. As an example of the timing arguments, a count of 56 gives 65480,
    // or 0xFFC8, sent as C8 FF.
    static const std::vector<CommandInfo> table = {
        {kHandOverKey, "hand over a new link key", SentBy::SendCommand,
         "4 bytes: LinkKey, least significant first (scrambling off)", "+"},
        {kTiming, "timing count", SentBy::ExecCommand, "2 bytes: low, high byte of (65536 - count)",
         "+"},
        {kTimingFixed, "timing for Kind28K, Kind56K", SentBy::ExecCommand, "1 byte: 08", "+"},
        {kLineSpeed, "line speed", SentBy::Either, "2 bytes: speed word, low byte first",
         "+ at the old speed; then both sides change speed"},
        {kModuleVersion, "ISP module version", SentBy::SendCommand, "none",
         "6 bytes: v, major digit, ., two minor digits, low byte of the sum of the first five"},
        {kKeyFirst, "first half of the key sequence", SentBy::ExecCommand, "1, 4 or 8 bytes", "+"},
        {kKeySecond, "second half of the key sequence", SentBy::ExecCommand, "1, 4 or 8 bytes",
         "+"},
        {kOptionPrepare1, "before the option registers, Kind28K, Kind56K", SentBy::ExecCommand,
         "1 byte: 56", "+"},
        {kOptionPrepare2, "before the option registers, Kind28K, Kind56K", SentBy::ExecCommand,
         "1 byte: AE", "+"},
        {kReadOptions, "read option registers", SentBy::SendCommand, "none",
         "3 bytes; 17 bytes for Kind137351"},
        {kOptionBytesPrepare, "before reading the option bytes, Kind137351", SentBy::ExecCommand,
         "6 bytes", "+"},
        {kProtection, "set the protection byte, Kind137351", SentBy::ExecCommand, "1 byte: AA",
         "+"},
        {kWriteOptionBytes, "write option bytes, Kind137351", SentBy::ExecCommand,
         "14 bytes: 7 x (option byte, its complement)", "+"},
        {kReadHeader, "read the device's program header", SentBy::SendCommand, "none",
         "64 bytes, then the low byte of 13 + the sum of the 64"},
        {kReadBlockCheck, "compare, identify", SentBy::SendCommand, "block address",
         "4 bytes describing the 128-byte block"},
        {kBusSwitch, "before erasing / after writing, DeviceCode 49", SentBy::ExecCommand,
         "1 byte: 12 or 00", "+"},
        {kErase, "erase", SentBy::ExecCommand, "none (long wait)", "+"},
        {kBlankCheck, "blank check", SentBy::SendCommand, "none",
         "a stream of . then +; anything else means not blank"},
        {kWriteBlock, "write one block", SentBy::ExecCommand,
         "block address, then the block's 128 bytes", "+"},
        {kVerified, "after a good verify, Kind137351", SentBy::ExecCommand, "none", "+"},
        {kRestart, "restart the device", SentBy::ExecCommand, "none", "+"},
    };
    return table;
}

// The opcodes in the table all differ, so the first match is the only one. Callers must test for
// nullptr before using the entry, and must not free it.
const CommandInfo* FindCommand(uint8_t op) {
    for (const CommandInfo& c : CommandTable())
        if (c.opcode == op) return &c;
    return nullptr;
}

uint32_t AckWait(ImageKind kind, bool longWait) {
    switch (EffectiveKind(kind)) {
        case ImageKind::Kind25408:
        case ImageKind::Kind120K:
        case ImageKind::Kind137351:
            return longWait ? 10000 : 1200;
        case ImageKind::Kind512K:
            return longWait ? 60000 : 1200;
        case ImageKind::Kind28K:
        case ImageKind::Kind56K:
            // These two kinds get 3000 ms even for an ordinary command, where the others get 1200.
            return longWait ? 60000 : 3000;
        default:
            // longWait makes no difference here: Kind32K and Kind64K get 1200 ms either way.
            return 1200;
    }
}

bool AckShowsProgress(ImageKind kind, bool longWait) {
    const ImageKind k = EffectiveKind(kind);
    // The two kinds left out are ones whose budget does not grow with longWait, so there is no
    // long wait to show.
    return longWait && k != ImageKind::Kind32K && k != ImageKind::Kind64K;
}

}  // namespace isp
