/*
 * Turns a block number into a device address and then into the bytes sent for it. The effective
 * kind selects the offset, width and byte order, which BlockAddressBytes combines. The block
 * number is not checked here, so callers must keep to the range from ProgramBlocks.
 */
#include "protocol/block_address.h"

namespace isp {

BlockRange ProgramBlocks(ImageKind kind) {
    switch (EffectiveKind(kind)) {
        case ImageKind::Kind137351:
            // The second number is an end, not a length: blocks 20 to 1039, 1020 in all.
            return {20, 1040};
        case ImageKind::Kind25408:
            return {0, 192};
        case ImageKind::Kind120K:
            return {0, 960};
        case ImageKind::Kind512K:
            return {0, 4096};
        case ImageKind::Kind28K:
            return {0, 224};
        case ImageKind::Kind56K:
            return {0, 448};
        case ImageKind::Kind64K:
            return {0, 512};
        default:
            return {0, 256};
    }
}

uint32_t BlockDeviceAddress(ImageKind kind, uint32_t block) {
    const uint32_t a = kBlockSize * block;
    switch (EffectiveKind(kind)) {
        case ImageKind::Kind28K:
            // The 224 blocks fill 0x8000 to 0xEFFF, which still fits two address bytes.
            return a + 0x8000;
        case ImageKind::Kind56K:
            return a + 0x1000;
        // Block 1023 maps to 0x27F80, but block 1024 to 0x4000 and block 1039 to 0x4780.
        case ImageKind::Kind137351:
            // The last sixteen blocks live in a separate area below the main one.
            return block >= 1024 ? kBlockSize * (block - 1024) + 0x4000 : a + 0x8000;
        default:
            return a;
    }
}

int BlockAddressWidth(ImageKind kind) {
    switch (EffectiveKind(kind)) {
        case ImageKind::Kind32K:
        case ImageKind::Kind64K:
        case ImageKind::Kind28K:
        case ImageKind::Kind56K:
            return 2;
        default:
            return 3;
    }
}

bool BlockAddressHighFirst(ImageKind kind) {
    const ImageKind k = EffectiveKind(kind);
    return k == ImageKind::Kind25408 || k == ImageKind::Kind137351;
}

Bytes BlockAddressBytes(ImageKind kind, uint32_t block) {
    const uint32_t address = BlockDeviceAddress(kind, block);
    const int width = BlockAddressWidth(kind);
    Bytes out;
    for (int i = 0; i < width; ++i) {
        // For three bytes the high-first shifts are 16, 8, 0: address 0x180 goes out as 00 01 80,
        // and low byte first as 80 01 00.
        const int shift = BlockAddressHighFirst(kind) ? 8 * (width - 1 - i) : 8 * i;
        out += static_cast<char>((address >> shift) & 0xFF);
    }
    return out;
}

}  // namespace isp
