/*
 * Translates between 128-byte image blocks and the addresses a device of each memory kind uses,
 * and supplies the texts, offsets and times that differ by kind. LayoutOf gives the block range
 * and the address format, which BlockAddressBytes and BlockFromAddress both follow, one writing an
 * address and the other reading it. The base addresses stand in DeviceAddress and again in
 * BlockFromAddress, so a change to one needs the same change in the other. The switches go by
 * EffectiveKind, and their default branches serve the kinds not named.
 */
#include "memory_layout.h"

namespace isp::sim {

// blockEnd times 128 is the end of the blocks in the image: 512 for Kind64K gives 65,536 bytes.
// The result keeps the kind as passed in, not the effective one.
MemoryLayout LayoutOf(ImageKind kind) {
    switch (EffectiveKind(kind)) {
        case ImageKind::Kind64K:
            return {kind, 0, 512, 2, false};
        case ImageKind::Kind28K:
            return {kind, 0, 224, 2, false};
        case ImageKind::Kind56K:
            return {kind, 0, 448, 2, false};
        case ImageKind::Kind120K:
            return {kind, 0, 960, 3, false};
        case ImageKind::Kind512K:
            return {kind, 0, 4096, 3, false};
        case ImageKind::Kind25408:
            return {kind, 0, 192, 3, true};
        case ImageKind::Kind137351:
            return {kind, 20, 1040, 3, true};
        default:
            return {kind, 0, 256, 2, false};
    }
}

namespace {

// Kind137351 has two windows: block 20 lies at 20 * 128 + 0x8000 = 0x8A00, while block 1024 starts
// again at 0x4000. The block is not checked against the layout here.
uint32_t DeviceAddress(ImageKind kind, uint32_t block) {
    const uint32_t a = 128 * block;
    switch (EffectiveKind(kind)) {
        case ImageKind::Kind28K:
            return a + 0x8000;
        case ImageKind::Kind56K:
            return a + 0x1000;
        case ImageKind::Kind137351:
            return block >= 1024 ? 128 * (block - 1024) + 0x4000 : a + 0x8000;
        default:
            return a;
    }
}

}  // namespace

Bytes BlockAddressBytes(ImageKind kind, uint32_t block) {
    const MemoryLayout l = LayoutOf(kind);
    const uint32_t address = DeviceAddress(kind, block);
    Bytes out;
    for (int i = 0; i < l.addressBytes; ++i) {
        // Picks the byte to send next: Kind64K block 3 is address 0x180 and goes out as 80 01, low
        // byte first; Kind137351 block 20 goes out as 00 8A 00.
        const int shift = l.highFirst ? 8 * (l.addressBytes - 1 - i) : 8 * i;
        out.push_back(static_cast<char>((address >> shift) & 0xFF));
    }
    return out;
}

// Sets block only on success; a wrong number of bytes, an address inside a block or one outside
// the kind's range gives false.
bool BlockFromAddress(ImageKind kind, const Bytes& bytes, uint32_t& block) {
    const MemoryLayout l = LayoutOf(kind);
    if (static_cast<int>(bytes.size()) != l.addressBytes) return false;
    uint32_t address = 0;
    for (int i = 0; i < l.addressBytes; ++i) {
        const int shift = l.highFirst ? 8 * (l.addressBytes - 1 - i) : 8 * i;
        address |= static_cast<uint32_t>(ByteAt(bytes, static_cast<std::size_t>(i))) << shift;
    }
    if (address % 128 != 0) return false;
    // Signed and wide, so that an address below the base of its kind turns negative and is refused
    // instead of wrapping to a large block number.
    int64_t offset;  // image offset of the block
    switch (EffectiveKind(kind)) {
        case ImageKind::Kind32K:
            // Dropping bit 15 makes the wrap: 0xFF80 becomes 0x7F80, and 0x7F80 / 128 is block
            // 255.
            offset = address & 0x7FFF;
            break;
        case ImageKind::Kind28K:
            offset = static_cast<int64_t>(address) - 0x8000;
            break;
        case ImageKind::Kind56K:
            offset = static_cast<int64_t>(address) - 0x1000;
            break;
        case ImageKind::Kind137351:
            // The low window continues the image at 0x20000, which is block 1024; the other begins
            // at 0x8A00, the address of first block 20.
            if (address >= 0x4000 && address < 0x4800)
                offset = 0x20000 + (address - 0x4000);
            else if (address >= 0x8A00)
                offset = static_cast<int64_t>(address) - 0x8000;
            else
                return false;
            break;
        default:
            offset = address;
            break;
    }
    if (offset < 0) return false;
    const int64_t b = offset / 128;
    if (b < l.firstBlock || b >= l.blockEnd) return false;
    // Kind137351 blocks 1024 and up are reached only through 0x4000..0x47FF.
    if (kind == ImageKind::Kind137351 && b >= 1024 && address >= 0x8000) return false;
    block = static_cast<uint32_t>(b);
    return true;
}

// The texts differ only in capitals and the hyphen, so a comparison has to be exact to tell them
// apart.
std::string ReadyText(ImageKind kind) {
    switch (EffectiveKind(kind)) {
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

// For Kind25408 and Kind137351 the offset lies past the last block of LayoutOf: 192 blocks end at
// 24,576, the header is at 25,344.
uint32_t HeaderOffset(ImageKind kind) {
    switch (EffectiveKind(kind)) {
        case ImageKind::Kind512K:
            return 68;
        case ImageKind::Kind28K:
        case ImageKind::Kind56K:
            return 0;
        case ImageKind::Kind120K:
            return 240;
        case ImageKind::Kind25408:
            return 25344;
        case ImageKind::Kind137351:
            return 137280;
        default:
            return ProgramLength(EffectiveKind(kind)) - 192;
    }
}

uint32_t BlankCheckDots(ImageKind kind) {
    uint32_t step;
    switch (EffectiveKind(kind)) {
        case ImageKind::Kind32K:
        case ImageKind::Kind28K:
            step = 64;
            break;
        case ImageKind::Kind120K:
            step = 17;
            break;
        case ImageKind::Kind25408:
            step = 3;
            break;
        case ImageKind::Kind512K:
            step = 4;
            break;
        default:
            step = 32;
            break;
    }
    // Whole dots only, the remainder is dropped: step 17 gives 481, step 3 gives 2,730.
    return 8192 / step;
}

uint32_t EraseUs(ImageKind kind) {
    switch (EffectiveKind(kind)) {
        case ImageKind::Kind32K:
        case ImageKind::Kind64K:
            return 400000;
        case ImageKind::Kind28K:
        case ImageKind::Kind56K:
            return 3000000;
        case ImageKind::Kind512K:
            return 6000000;
        default:
            return 2000000;
    }
}

// Time for one block, so a full write adds up: 4,096 blocks of Kind512K at 3 ms take about 12.3 s.
uint32_t BlockWriteUs(ImageKind kind) {
    switch (EffectiveKind(kind)) {
        case ImageKind::Kind28K:
        case ImageKind::Kind56K:
            return 10000;
        case ImageKind::Kind32K:
        case ImageKind::Kind64K:
            return 6000;
        default:
            return 3000;
    }
}

uint32_t BlankCheckUs(ImageKind kind) {
    // About 3 microseconds per byte read back, as a small controller takes.
    return ProgramLength(EffectiveKind(kind)) * 3;
}

}  // namespace isp::sim
