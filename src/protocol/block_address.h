// Where each 128-byte block of a program lives in the device, and the address
// bytes that follow the opcode of the block commands ("L" and "#").
#pragma once

#include <cstdint>

#include "package/image_kind.h"
#include "platform/bytes.h"

namespace isp {

constexpr uint32_t kBlockSize = 128;

// The blocks of a kind: first .. count-1 (count is the block count N).
struct BlockRange {
    uint32_t first = 0;
    uint32_t count = 0;
};

BlockRange ProgramBlocks(ImageKind kind);

// The device address of block i (which covers image offsets 128 i .. 128 i + 127).
uint32_t BlockDeviceAddress(ImageKind kind, uint32_t block);

// 2 or 3 address bytes, low byte first except for Kind25408 and Kind137351.
int BlockAddressWidth(ImageKind kind);
bool BlockAddressHighFirst(ImageKind kind);

// The address bytes of block i as they follow the opcode.
Bytes BlockAddressBytes(ImageKind kind, uint32_t block);

}  // namespace isp
