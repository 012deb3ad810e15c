// The 4-byte block signature that the boot loaders of Kind25408 and Kind137351
// answer to "L", and the table of signatures that an image of these kinds
// carries right behind its program part.
#pragma once

#include <cstddef>
#include <cstdint>

#include "package/image_kind.h"

namespace isp {

// True for the kinds whose block check is a signature looked up in the image.
bool KindHasSignatureTable(ImageKind kind);

// CRC-32 (reflected polynomial 0xEDB88320, start 0xFFFFFFFF, final inversion)
// over the three bytes of the block's device address, high byte first, then
// the block's 128 bytes.  The address makes equal blocks at different places
// sign differently.
uint32_t BlockSignature(uint32_t deviceAddress, const uint8_t* block128);

// The device address of block i of a kind with a signature table.
uint32_t SignatureBlockAddress(ImageKind kind, uint32_t block);

// First block and block count (one past the last block) of a signed kind.
uint32_t SignatureFirstBlock(ImageKind kind);
uint32_t SignatureBlockEnd(ImageKind kind);

// Image offset of the table entry of block i (4 bytes, least significant first).
uint32_t SignatureTableOffset(ImageKind kind, uint32_t block);

// Computes the signature of every block of the kind from the image and stores
// it in the image's table.  False (image unchanged) when the kind has no table
// or the image is shorter than the kind's program length.
bool FillSignatureTable(ImageKind kind, uint8_t* image, std::size_t size);

}  // namespace isp
