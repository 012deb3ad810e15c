// The command frame, the link scrambler on the line, the timing command and
// the block address layout.
#include <gtest/gtest.h>

#include "link_fixture.h"
#include "protocol/block_address.h"
#include "protocol/command_table.h"

namespace isp::test {
namespace {

TEST(SendCommand, UnscrambledEraseCommand) {
    LinkFixture f;
    f.link.SendCommand("k");
    ASSERT_EQ(f.device.writes.size(), 1u);
    // Two zero bytes, the command's length, the command, the check bytes A and B, then 00 69 as
    // the end.
    EXPECT_EQ(f.device.writes[0], Hex({0x00, 0x00, 0x01, 0x6B, 0x4C, 0xD4, 0x00, 0x69}));
}

TEST(SendCommand, ZeroCheckByteIsStuffed) {
    // From 49/247, the plain bytes 01 1F leave A = 00.
    LinkFixture f;
    f.link.SendCommand(Hex({0x1F}));
    // Guards the premise: with another A there would be no zero to stuff and the next check would
    // prove nothing.
    ASSERT_EQ(f.state.check.a, 0x00);
    // A data byte 00 is followed by 55, which tells it from the 00 69 that ends the frame. The
    // length stays 01, as stuffing is not counted.
    EXPECT_EQ(f.device.writes[0],
              Hex({0x00, 0x00, 0x01, 0x1F, 0x00, 0x55, f.state.check.b, 0x00, 0x69}));
    EXPECT_EQ(f.device.commands, std::vector<Bytes>{Hex({0x1F})});
}

TEST(SendCommand, ScrambledZeroIsStuffedAndTheDeviceReadsTheCommand) {
    LinkFixture f;
    const uint32_t key = 0x12345678;
    // Both ends need the same key from the start, since each one steps its own copy.
    f.state.scrambler.key = f.device.scrambler.key = key;
    f.state.scrambler.scrambling = f.device.scrambler.scrambling = true;
    // The plain byte that the key turns into 00.
    int p = 0;
    while (LinkScrambler::Scrambled(static_cast<uint8_t>(p), key) != 0) ++p;
    const Bytes command = Bytes(1, static_cast<char>(p)) + "abc";
    f.link.SendCommand(command);
    // The length 04 goes out in clear and uses up no key step, so the first command byte meets the
    // key unchanged and becomes the stuffed 00.
    EXPECT_EQ(f.device.writes[0].substr(0, 5), Hex({0x00, 0x00, 0x04, 0x00, 0x55}));
    EXPECT_EQ(f.device.commands, std::vector<Bytes>{command});
    EXPECT_EQ(f.state.scrambler.key, f.device.scrambler.key);  // n + 2 steps on both sides
}

TEST(SendCommand, FrameLongerThan255BytesGoesOutWhole) {
    // A block of zeros written in clear doubles in length on the line.
    LinkFixture f(ImageKind::Kind120K);
    // 1 + 3 + 128 = 132 bytes, which still fits the one length byte; 130 of them are zeros, two in
    // the address and 128 in the data.
    const Bytes command = "#" + Hex({0x00, 0x01, 0x00}) + Bytes(128, '\0');
    f.link.SendCommand(command);
    ASSERT_EQ(f.device.writes.size(), 1u);
    // Lead-in, length, command, one 55 for each zero, check bytes and end: 269 bytes.
    EXPECT_EQ(f.device.writes[0].size(), 2u + 1 + 132 + 130 + 2 + 2);
    EXPECT_EQ(f.device.commands, std::vector<Bytes>{command});
    EXPECT_EQ(f.device.badFrames, 0);
}

TEST(SendCommand, HexFrameDeviceGetsTheFrameInsideAHexFrame) {
    LinkFixture f(ImageKind::Kind120K, kHexFrameDevice);
    f.device.hexFrames = true;
    // ExecCommand waits for an acknowledge; without one it would repeat the command and ask the
    // operator.
    f.AcknowledgeAll();
    f.link.ExecCommand(Hex({0xF4}));
    EXPECT_EQ(f.device.commands, std::vector<Bytes>{Hex({0xF4})});
    EXPECT_TRUE(f.op.questions.empty());
    // The explicit length is needed because the text begins with a NUL, where a plain C string
    // would end.
    EXPECT_EQ(f.device.writes[0].substr(0, 5), Bytes("\0FLW0", 5));
}

TEST(ScrambleByte, FollowsTheKeyStepsByteByByte) {
    // Worked out by hand with the key-step constant 6D2B79F5: the byte, then
    // NOT, add the step, rotate left by 3 and add the plain byte to the key.
    struct Case {
        uint8_t plain;
        uint32_t key;
        uint8_t scrambled;
        uint32_t nextKey;
    };
    // First row: NOT 12345678 is EDCBA987, adding the step gives 5AF7237C with the carry dropped,
    // rotating by 3 gives D7B91BE2, and adding the plain 41 gives D7B91C23.
    const Case cases[] = {
        {0x41, 0x12345678u, 0xCD, 0xD7B91C23u},
        {0xFF, 0xFFFFFFFFu, 0xFF, 0x695BD0AAu},  // every addition wraps
        {0x00, 0x00000000u, 0x00, 0x695BCFA3u},
        {0x80, 0xE0000001u, 0x61, 0x695BD01Cu},  // the rotation carries the top bits round
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The plain byte enters the key, so the device must recover it before it steps. Two
        // objects show that both ends reach the same next key.
        LinkScrambler tool(0x6D2B79F5u), device(0x6D2B79F5u);
        tool.key = device.key = c.key;
        tool.scrambling = device.scrambling = true;
        EXPECT_EQ(tool.ScrambleByte(c.plain), c.scrambled);
        EXPECT_EQ(tool.key, c.nextKey);
        EXPECT_EQ(device.DescrambleByte(c.scrambled), c.plain);
        EXPECT_EQ(device.key, c.nextKey);

        tool.scrambling = false;  // off: bytes and key stay as they are
        EXPECT_EQ(tool.ScrambleByte(c.plain), c.plain);
        EXPECT_EQ(tool.key, c.nextKey);
    }
}

TEST(SetTiming, SendsTheCountByKind) {
    struct Case {
        ImageKind kind;
        bool doubleTiming;
        uint16_t count;
        Bytes sent;  // empty: nothing is sent
    };
    // After 8A comes 65536 minus the count, low byte first: 15000 gives 50536 = C568, sent as 68
    // C5. Double timing doubles the count first, so 5 becomes 10 and gives FFF6. Kind28K and
    // Kind56K get a fixed 5A 08 whatever the count, and the last four kinds get no command.
    const Case cases[] = {
        {ImageKind::Kind32K, false, 15000, Hex({0x8A, 0x68, 0xC5})},
        {ImageKind::Kind32K, true, 15000, Hex({0x8A, 0xD0, 0x8A})},
        {ImageKind::Kind64K, false, 5, Hex({0x8A, 0xFB, 0xFF})},
        {ImageKind::Kind64K, true, 5, Hex({0x8A, 0xF6, 0xFF})},
        {ImageKind::None, false, 56, Hex({0x8A, 0xC8, 0xFF})},
        {ImageKind::Kind28K, false, 15000, Hex({0x5A, 0x08})},
        {ImageKind::Kind56K, true, 5, Hex({0x5A, 0x08})},
        {ImageKind::Kind512K, false, 15000, ""},
        {ImageKind::Kind120K, false, 5, ""},
        {ImageKind::Kind25408, true, 5, ""},
        {ImageKind::Kind137351, false, 14000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind) * 10 + c.doubleTiming);
        LinkFixture f(c.kind);
        f.AcknowledgeAll();
        f.state.DoubleTiming = c.doubleTiming;
        f.link.SetTiming(c.count);
        EXPECT_EQ(f.device.commands,
                  c.sent.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{c.sent});
        EXPECT_FALSE(f.state.AbortFlag);
    }
}

TEST(BlockAddress, AddressBytesFollowTheLayoutOfEachKind) {
    struct Case {
        ImageKind kind;
        uint32_t block;
        Bytes address;
    };
    // The address is block * 128 plus a base that depends on the kind: 8000 for Kind28K, 1000 for
    // Kind56K. These go low byte first, while Kind25408 and Kind137351 go high byte first. For
    // Kind137351 block 20 is 0A00 + 8000 = 8A00, but from block 1024 on the addresses start again
    // at 4000, so block 1039 is 4000 + 15 * 80 = 4780 (all addresses in hex).
    const Case cases[] = {
        {ImageKind::Kind32K, 255, Hex({0x80, 0x7F})},
        {ImageKind::Kind64K, 511, Hex({0x80, 0xFF})},
        {ImageKind::Kind28K, 0, Hex({0x00, 0x80})},
        {ImageKind::Kind56K, 1, Hex({0x80, 0x10})},
        {ImageKind::Kind120K, 959, Hex({0x80, 0xDF, 0x01})},
        {ImageKind::Kind512K, 4095, Hex({0x80, 0xFF, 0x07})},
        {ImageKind::Kind25408, 191, Hex({0x00, 0x5F, 0x80})},
        {ImageKind::Kind137351, 20, Hex({0x00, 0x8A, 0x00})},
        {ImageKind::Kind137351, 1023, Hex({0x02, 0x7F, 0x80})},
        {ImageKind::Kind137351, 1024, Hex({0x00, 0x40, 0x00})},
        {ImageKind::Kind137351, 1039, Hex({0x00, 0x47, 0x80})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind) * 10000 + c.block);
        EXPECT_EQ(BlockAddressBytes(c.kind, c.block), c.address);
    }
}

TEST(BlockAddress, BlocksCoverExactlyTheProgram) {
    for (ImageKind kind : {ImageKind::Kind32K, ImageKind::Kind64K, ImageKind::Kind28K,
                           ImageKind::Kind56K, ImageKind::Kind120K, ImageKind::Kind512K}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const BlockRange r = ProgramBlocks(kind);
        EXPECT_EQ(r.first, 0u);
        // Holds only if the program length is a whole number of blocks, so no partial block is
        // left over.
        EXPECT_EQ(r.count * kBlockSize, ProgramLength(kind));
    }
    EXPECT_EQ(ProgramBlocks(ImageKind::Kind25408).count, 192u);
    // The first block need not be 0: here it is block 20, at address 8A00 in the test above.
    EXPECT_EQ(ProgramBlocks(ImageKind::Kind137351).first, 20u);
    EXPECT_EQ(ProgramBlocks(ImageKind::Kind137351).count, 1040u);
}

TEST(CommandTable, EveryOpcodeIsListedOnce) {
    // Kept as a reference, because the lookup is compared by address and a copy of the table would
    // never match.
    const auto& table = CommandTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(FindCommand(table[i].opcode), &table[i]);
        // Starting at i + 1 compares each pair once and no entry with itself.
        for (std::size_t j = i + 1; j < table.size(); ++j)
            EXPECT_NE(table[i].opcode, table[j].opcode);
    }
    // An opcode that is not in the table gives a null pointer, which callers have to expect.
    EXPECT_EQ(FindCommand(0x00), nullptr);
}

}  // namespace
}  // namespace isp::test
