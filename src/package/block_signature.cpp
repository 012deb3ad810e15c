/*
 * Signs an image block by block with a CRC-32 and stores the results in a table inside the same
 * image. FillSignatureTable takes each block number to its bytes, its device address and its table
 * entry, so the three mappings must agree for a kind.
 */
#include "package/block_signature.h"

namespace isp {

namespace {

uint32_t Crc32Step(uint32_t crc, uint8_t byte) {
    crc ^= byte;
    // The subtraction gives all ones when the low bit is set and zero otherwise, so the polynomial
    // is applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    return crc;
}

}  // namespace

bool KindHasSignatureTable(ImageKind kind) {
    return kind == ImageKind::Kind25408 || kind == ImageKind::Kind137351;
}

uint32_t BlockSignature(uint32_t deviceAddress, const uint8_t* block128) {
    uint32_t crc = 0xFFFFFFFFu;
    crc = Crc32Step(crc, static_cast<uint8_t>(deviceAddress >> 16));
    crc = Crc32Step(crc, static_cast<uint8_t>(deviceAddress >> 8));
    crc = Crc32Step(crc, static_cast<uint8_t>(deviceAddress));
    for (int i = 0; i < 128; ++i) crc = Crc32Step(crc, block128[i]);
    return ~crc;
}

uint32_t SignatureBlockAddress(ImageKind kind, uint32_t block) {
    // Block 20 lies at 0x8A00, block 1024 at 0x4000.
    if (kind == ImageKind::Kind137351)
        return block >= 1024 ? 128 * (block - 1024) + 0x4000 : 128 * block + 0x8000;
    return 128 * block;
}

uint32_t SignatureFirstBlock(ImageKind kind) {
    return kind == ImageKind::Kind137351 ? 20 : 0;
}

uint32_t SignatureBlockEnd(ImageKind kind) {
    if (kind == ImageKind::Kind137351) return 1040;
    if (kind == ImageKind::Kind25408) return 192;
    return 0;
}

uint32_t SignatureTableOffset(ImageKind kind, uint32_t block) {
    // The table starts where the blocks end (1040 * 128 = 0x20800, 192 * 128 = 0x6000), so storing
    // entries never alters bytes still to be signed.
    return (kind == ImageKind::Kind137351 ? 0x20800u : 0x6000u) + 4 * block;
}

bool FillSignatureTable(ImageKind kind, uint8_t* image, std::size_t size) {
    if (!KindHasSignatureTable(kind) || size < ProgramLength(kind)) return false;
    for (uint32_t i = SignatureFirstBlock(kind); i < SignatureBlockEnd(kind); ++i) {
        const uint32_t s = BlockSignature(SignatureBlockAddress(kind, i), image + 128 * i);
        uint8_t* entry = image + SignatureTableOffset(kind, i);
        for (int k = 0; k < 4; ++k) entry[k] = static_cast<uint8_t>(s >> (8 * k));
    }
    return true;
}

}  // namespace isp
