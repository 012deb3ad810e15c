// The boot loader's view of its memory: which device addresses hold which
// bytes of the program image, where the program header lies, and the texts
// and timings that depend on the memory kind.
#pragma once

#include <cstdint>
#include <string>

#include "package/image_kind.h"
#include "platform/bytes.h"

namespace isp::sim {

struct MemoryLayout {
    ImageKind kind;
    uint32_t firstBlock;  // first block the device writes (20 for Kind137351)
    uint32_t blockEnd;    // one past the last block
    int addressBytes;     // 2 or 3
    bool highFirst;       // address byte order
};

MemoryLayout LayoutOf(ImageKind kind);

// The address bytes of block i, as "L" and "#" carry them.
Bytes BlockAddressBytes(ImageKind kind, uint32_t block);

// Finds the block that the address bytes name.  Kind32K reads wrap at 32 KiB
// (0xFF80 is block 255), as its old boot loader decodes only 15 address bits.
bool BlockFromAddress(ImageKind kind, const Bytes& addressBytes, uint32_t& block);

// The ready text that answers the greeting.
std::string ReadyText(ImageKind kind);

// Image offset of the 64 bytes that "W" reports.
uint32_t HeaderOffset(ImageKind kind);

// How many "." the blank check sends before its "+": 8192 over the tool's step.
uint32_t BlankCheckDots(ImageKind kind);

// The device's own processing times in microseconds, used with wire pacing.
// Each stays well inside the tool's acknowledge wait of its kind (an erase of
// Kind32K/64K within 1.2 s, a blank-check slice within the 1.2 s per ".").
uint32_t EraseUs(ImageKind kind);
uint32_t BlockWriteUs(ImageKind kind);
uint32_t BlankCheckUs(ImageKind kind);  // the whole memory

}  // namespace isp::sim
