/*
 * Checks the signature table that some image kinds carry: where a block's four-byte entry lies,
 * which device address is signed along with the data, and that unsuitable calls leave the image
 * untouched. The tests call the signature functions directly, without a device or a line.
 */
#include <gtest/gtest.h>

#include "package/block_signature.h"
#include "platform/bytes.h"

namespace isp {
namespace {

TEST(BlockSignature, TableEntriesSignEachBlockAtItsAddress) {
    struct Case {
        ImageKind kind;
        // An entry lies at the table's start plus four bytes per block: block 191 of Kind25408
        // gives 0x6000 + 764 = 0x62FC. Block 1024 of Kind137351 covers the jump in addresses down
        // to 0x4000.
        uint32_t block, address, entry;
    } cases[] = {
        {ImageKind::Kind25408, 0, 0x0000, 0x6000},
        {ImageKind::Kind25408, 191, 0x5F80, 0x62FC},
        {ImageKind::Kind137351, 20, 0x8A00, 0x20850},
        {ImageKind::Kind137351, 1024, 0x4000, 0x21800},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.block);
        Bytes image(ProgramLength(k.kind), '\x5A');
        auto* data = reinterpret_cast<uint8_t*>(&image[0]);
        ASSERT_TRUE(FillSignatureTable(k.kind, data, image.size()));
        EXPECT_EQ(SignatureBlockAddress(k.kind, k.block), k.address);
        const uint32_t s = BlockSignature(k.address, data + 128 * k.block);
        // The entry holds the signature low byte first.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(ByteAt(image, k.entry + static_cast<uint32_t>(i)),
                      static_cast<uint8_t>(s >> (8 * i)));
    }
}

TEST(BlockSignature, EqualBlocksAtOtherAddressesSignDifferently) {
    const Bytes block(128, '\0');
    const auto* data = reinterpret_cast<const uint8_t*>(block.data());
    EXPECT_NE(BlockSignature(0x0000, data), BlockSignature(0x0080, data));
    Bytes changed = block;
    changed[127] = 1;
    EXPECT_NE(BlockSignature(0, data),
              BlockSignature(0, reinterpret_cast<const uint8_t*>(changed.data())));
}

TEST(BlockSignature, OnlySignedKindsWithWholeImagesAreFilled) {
    Bytes image(ProgramLength(ImageKind::Kind137351), '\xFF');
    auto* data = reinterpret_cast<uint8_t*>(&image[0]);
    EXPECT_FALSE(FillSignatureTable(ImageKind::Kind32K, data, image.size()));
    // One byte short of a whole image must be refused before anything is written.
    EXPECT_FALSE(FillSignatureTable(ImageKind::Kind137351, data, image.size() - 1));
    EXPECT_EQ(image, Bytes(image.size(), '\xFF'));
}

}  // namespace
}  // namespace isp
