/*
 * Compares an image with the device block by block without reading the memory back: the device
 * answers each request with four check bytes, which are held against a checksum computed here or a
 * signature table inside the image. A difference ends the pass a few blocks later with false,
 * while a malformed or late reply resynchronises the link and starts again from the first block,
 * up to a limit.
 */
#include "protocol/memory_compare.h"

#include "protocol/block_address.h"
#include "protocol/command_table.h"

namespace isp {

namespace {

constexpr uint32_t kReplyWait = 1200;
constexpr uint32_t kWaitThreshold = 200;
constexpr int kBlocksAfterDifference = 3;

// The image bytes the compare reads for a kind: its blocks and its table.
std::size_t NeededImageBytes(ImageKind kind) {
    const BlockRange blocks = ProgramBlocks(kind);
    const uint32_t table = SignatureTableOffset(kind);
    // The compare loop uses blocks.count as its end index, so the size also covers blocks before
    // the first one compared.
    return table ? table + 4u * blocks.count : std::size_t{kBlockSize} * blocks.count;
}

// A block whose description some devices keep to themselves: before programming
// it is read but not compared.
bool IgnoredBeforeProgramming(uint8_t deviceCode, uint32_t block) {
    return (deviceCode == 6 || deviceCode == 57) && block == 127;
}

}  // namespace

uint32_t SignatureTableOffset(ImageKind kind) {
    switch (EffectiveKind(kind)) {
        case ImageKind::Kind25408:
            return 0x6000;
        case ImageKind::Kind137351:
            return 0x20800;
        default:
            return 0;
    }
}

bool CompareWithDevice(IspLink& link, const uint8_t* image, std::size_t imageSize,
                       const std::string& title, bool verify, int maxRestarts) {
    LinkState& state = link.State();
    Operator& op = link.Op();
    const ImageKind kind = link.Context().ImageKind;
    const uint8_t deviceCode = link.Context().DeviceCode;
    const BlockRange blocks = ProgramBlocks(kind);
    const uint32_t table = SignatureTableOffset(kind);
    if (image == nullptr || imageSize < NeededImageBytes(kind)) return false;

    int restarts = 0;
    for (;;) {
        op.AddLine(title);
        link.SetTiming(kTimingRead);
        if (state.AbortFlag) return false;

        bool mismatch = false;
        bool badReply = false;
        int remaining = kBlocksAfterDifference;
        uint8_t r[4] = {0, 0, 0, 0};
        for (uint32_t i = blocks.first; i < blocks.count; ++i) {
            if (remaining == 0) break;  // the rest is skipped: the answer is known
            // With the first difference at block 10, blocks 11, 12 and 13 are still read and the
            // loop stops at 14.
            if (mismatch) --remaining;
            link.SendCommand(Bytes(1, static_cast<char>(opcode::kReadBlockCheck)) +
                             BlockAddressBytes(kind, i));
            Checksum16& check = state.check;
            // The image check is computed only after SendCommand, which uses the same registers
            // for the command's own check.
            if (!table) {
                check = Checksum16(Checksum16::kVersionA, Checksum16::kVersionB);
                check.Feed(image + std::size_t{kBlockSize} * i, kBlockSize);
            }
            state.WaitBudget = kReplyWait;  // once for all four bytes
            for (uint8_t& byte : r) link.AwaitByte(byte);
            if (state.AbortFlag) return false;

            // A plain timeout leaves the budget below 200 without raising AbortFlag, since one
            // count takes at most 180 ms; r may then still hold bytes of an earlier block. Without
            // a table the last two bytes must complement the first two: 3C A5 needs C3 5A.
            badReply = state.WaitBudget < kWaitThreshold ||
                       (!table && (r[2] != (r[0] ^ 0xFF) || r[3] != (r[1] ^ 0xFF)));
            if (badReply) break;

            if (verify || !IgnoredBeforeProgramming(deviceCode, i)) {
                if (table) {
                    // The table holds each signature lowest byte first; the
                    // device sends it highest byte first.
                    const uint8_t* t = image + table + 4u * i;
                    if (r[0] != t[3] || r[1] != t[2] || r[2] != t[1] || r[3] != t[0])
                        mismatch = true;
                } else if (r[0] != check.a || r[1] != check.b) {
                    mismatch = true;
                }
            }
            op.ShowProgress(static_cast<int32_t>(i), static_cast<int32_t>(blocks.count - 1), 1);
        }
        if (!badReply) return !mismatch;

        if (restarts >= maxRestarts) {
            link.Trace().Note(op.TickCount(), "compare: bad replies, giving up");
            state.AbortFlag = true;
            return false;
        }
        ++restarts;
        // SyncLink waits for silence only before its own repeats, so the rest of a late reply must
        // run out here first.
        link.WaitQuiet();
        if (state.AbortFlag) return false;
        link.SyncLink();
    }
}

}  // namespace isp
