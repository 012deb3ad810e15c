// The block-by-block memory compare against a device that describes its
// memory the way the boot loader does.
#include "protocol/memory_compare.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "link_fixture.h"
#include "protocol/block_address.h"
#include "protocol/command_table.h"

namespace isp::test {
namespace {

// A device holding a copy of the image: "L" is answered with the description
// of the addressed block, every other command with "+".  Replies for single
// blocks can be overridden, once or for good.
struct MemoryDevice : LinkFixture {
    std::vector<uint8_t> image = std::vector<uint8_t>(kProgramImageSize);
    // What the device holds. Tests damage this copy and leave image, the host's side of the
    // compare, as it was.
    std::vector<uint8_t> memory;
    std::map<Bytes, uint32_t> blockAt;  // address bytes -> block
    std::vector<uint32_t> blocksRead;
    std::map<uint32_t, Bytes> onceReplies;  // block -> reply, used once
    int silentAfterReads = -1;              // block reads answered before the device goes quiet

    explicit MemoryDevice(ImageKind kind, uint8_t deviceCode = 1) : LinkFixture(kind, deviceCode) {
        uint32_t x = 12345;
        for (uint8_t& b : image) {
            // A generator with a fixed seed gives every run the same contents. Bits 16 to 23 are
            // taken because the low bits of such a generator repeat after short periods. For
            // signature kinds this fill also supplies the table entries.
            x = x * 1103515245u + 12345u;
            b = static_cast<uint8_t>(x >> 16);
        }
        memory = image;
        const BlockRange r = ProgramBlocks(kind);
        // The count serves as the end index, not as a number of blocks after first: a range of 20
        // to 1039 has first 20 and count 1040.
        for (uint32_t i = r.first; i < r.count; ++i) blockAt[BlockAddressBytes(kind, i)] = i;
        // The responder keeps a pointer to this object, so a copied MemoryDevice would still
        // answer from the original.
        device.responder = [this](const ScriptedDevice::Exchange& e) { return Answer(e.command); };
    }

    Bytes Answer(const Bytes& command) {
        if (static_cast<uint8_t>(command[0]) != opcode::kReadBlockCheck) return "+";
        // An address outside the kind's block range makes at() throw, which fails the test instead
        // of answering for a wrong block.
        const uint32_t block = blockAt.at(command.substr(1));
        // Tested before the block is recorded, so blocksRead holds answered reads only. It is
        // never cleared, so once the limit is reached the device stays quiet through later passes
        // too.
        if (silentAfterReads >= 0 && blocksRead.size() >= std::size_t(silentAfterReads)) return "";
        blocksRead.push_back(block);
        auto once = onceReplies.find(block);
        if (once != onceReplies.end()) {
            Bytes reply = once->second;
            onceReplies.erase(once);
            return reply;
        }
        const uint32_t table = SignatureTableOffset(context.ImageKind);
        // Offset 0 means the kind has no signature table and is described by checksums.
        if (table) {
            const uint8_t* t = &memory[table + 4 * block];
            // The four table bytes go out in reverse order: 11 22 33 44 in memory is sent as 44 33
            // 22 11.
            return Hex({t[3], t[2], t[1], t[0]});
        }
        Checksum16 c(Checksum16::kVersionA, Checksum16::kVersionB);
        c.Feed(&memory[kBlockSize * block], kBlockSize);
        // Two check bytes are followed by their complements, so 12 34 is sent as 12 34 ED CB. This
        // lets the receiver tell a damaged reply from a real difference.
        return Hex({c.a, c.b, c.a ^ 0xFF, c.b ^ 0xFF});
    }

    bool Compare(bool verify = false, const char* title = "Comparing") {
        return CompareWithDevice(link, image.data(), image.size(), title, verify);
    }
    std::vector<uint32_t> Range(uint32_t first, uint32_t last) const {
        std::vector<uint32_t> r;
        for (uint32_t i = first; i <= last; ++i) r.push_back(i);
        return r;
    }
};

TEST(Compare, EqualMemoryReadsEveryBlock) {
    MemoryDevice d(ImageKind::Kind32K);
    EXPECT_TRUE(d.Compare());
    EXPECT_EQ(d.blocksRead, d.Range(0, 255));
    ASSERT_EQ(d.op.log.size(), 1u);
    EXPECT_EQ(d.op.log[0].text, "Comparing");
    EXPECT_EQ(d.op.log[0].lastPercent, 100);
    EXPECT_EQ(d.device.commands[0], Hex({0x8A, 0xFB, 0xFF}));  // timing 5 first
}

TEST(Compare, DifferenceEndsThreeBlocksLater) {
    MemoryDevice d(ImageKind::Kind32K);
    d.memory[kBlockSize * 10 + 77] ^= 0x01;
    EXPECT_FALSE(d.Compare());
    EXPECT_EQ(d.blocksRead, d.Range(0, 13));
    // Progress is that of the last block read, not of the differing one: 1300 / 255 gives 5
    // percent.
    EXPECT_EQ(d.op.log.back().lastPercent, 13 * 100 / 255);
    // A difference leaves AbortFlag clear; a raised flag marks a failed transmission.
    EXPECT_FALSE(d.state.AbortFlag);
}

TEST(Compare, DifferenceInTheLastBlocksEndsAtTheLastBlock) {
    MemoryDevice d(ImageKind::Kind64K);
    // Three blocks past 510 would be 513, so the end of the range at 511 stops the pass first.
    d.memory[kBlockSize * 510] ^= 0x80;
    EXPECT_FALSE(d.Compare());
    EXPECT_EQ(d.blocksRead, d.Range(0, 511));
}

TEST(Compare, Block127OfSomeDevicesCountsOnlyWhenVerifying) {
    struct Case {
        uint8_t deviceCode;
        bool verify;
        bool equal;
    };
    const Case cases[] = {{6, false, true},
                          {6, true, false},
                          {57, false, true},
                          {57, true, false},
                          {5, false, false}};
    for (const Case& c : cases) {
        // Packs both parameters into one number: device 57 while verifying shows as 571.
        SCOPED_TRACE(c.deviceCode * 10 + c.verify);
        MemoryDevice d(ImageKind::Kind64K, c.deviceCode);
        d.memory[kBlockSize * 127 + 5] ^= 0xFF;
        EXPECT_EQ(d.Compare(c.verify, c.verify ? "Verifying" : "Comparing"), c.equal);
    }
}

TEST(Compare, MalformedReplyRestartsButAWellFormedOneIsADifference) {
    struct Case {
        const char* name;
        Bytes reply;  // the reply to block 3, once
        bool equal;
        std::size_t lines;
        std::size_t reads;
    };
    // A well-formed wrong reply for block 3 ends the pass three blocks later, after blocks 0 to 6,
    // which is 7 reads. A malformed one stops the pass at once after 4 reads, and the new pass
    // reads all 256 blocks. The override is used up by then, so that pass finds the memory equal.
    const Case cases[] = {
        {"well formed 12 34 ED CB", Hex({0x12, 0x34, 0xED, 0xCB}), false, 1, 7},
        {"complement wrong 12 34 ED CC", Hex({0x12, 0x34, 0xED, 0xCC}), true, 2, 4 + 256},
        {"three bytes only", Hex({0x12, 0x34, 0xED}), true, 2, 4 + 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDevice d(ImageKind::Kind32K);
        d.onceReplies[3] = c.reply;
        EXPECT_EQ(d.Compare(), c.equal);
        EXPECT_EQ(d.op.log.size(), c.lines);
        for (const auto& line : d.op.log) EXPECT_EQ(line.text, "Comparing");
        EXPECT_EQ(d.blocksRead.size(), c.reads);
        // A restart resynchronises the link before the new pass.
        EXPECT_EQ(d.device.CountCommands(opcode::kHandOverKey), c.lines == 2 ? 1 : 0);
        EXPECT_FALSE(d.state.AbortFlag);
    }
}

TEST(Compare, SignatureKindsCompareTheImageTable) {
    struct Case {
        ImageKind kind;
        uint32_t first, last;
        Bytes firstAddress;
    };
    const Case cases[] = {
        {ImageKind::Kind137351, 20, 1039, Hex({0x00, 0x8A, 0x00})},
        {ImageKind::Kind25408, 0, 191, Hex({0x00, 0x00, 0x00})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        MemoryDevice equal(c.kind);
        EXPECT_TRUE(equal.Compare());
        EXPECT_EQ(equal.blocksRead, equal.Range(c.first, c.last));
        EXPECT_EQ(equal.device.commands[0], "L" + c.firstAddress);  // no timing command

        MemoryDevice differs(c.kind);
        // Only the table entry changes, not the block it describes, which shows that the compare
        // relies on the table. For the first kind, entry 22 differs and the last block read is 25.
        differs.memory[SignatureTableOffset(c.kind) + 4 * (c.first + 2)] ^= 0x10;
        EXPECT_FALSE(differs.Compare());
        EXPECT_EQ(differs.blocksRead, differs.Range(c.first, c.first + 5));
    }
}

TEST(Compare, DeviceThatStopsAnsweringEndsAtTheRestartBound) {
    MemoryDevice d(ImageKind::Kind120K);
    d.silentAfterReads = 50;
    EXPECT_FALSE(d.Compare(true, "Verifying"));
    EXPECT_TRUE(d.state.AbortFlag);  // a transmission failure, not a difference
    EXPECT_FALSE(d.state.StopRequest);
    // The first pass and each restart log a line of their own, hence the one added to the bound.
    EXPECT_EQ(d.op.log.size(), std::size_t(kCompareMaxRestarts) + 1);
    EXPECT_EQ(d.blocksRead.size(), 50u);
}

TEST(Compare, StopEndsAComparisonThatKeepsRestarting) {
    MemoryDevice d(ImageKind::Kind120K);
    d.silentAfterReads = 50;
    d.op.onPump = [&] {
        // Compares for equality, so the stop is requested only if a pump runs with the virtual
        // clock at exactly 5000 ms.
        if (d.op.now == 5000) d.state.RequestStop();
    };
    EXPECT_FALSE(d.Compare());
    EXPECT_TRUE(d.state.StopRequest);
    // About two seconds per pass: the third pass was running.
    EXPECT_EQ(d.op.log.size(), 3u);
}

TEST(Compare, SilentDeviceOfATimedKindEndsOnTheOperatorsNo) {
    MemoryDevice d(ImageKind::Kind32K);
    d.silentAfterReads = 0;
    // Replaces the whole responder, so even the timing command that precedes the block reads gets
    // no reply. The operator is asked once, and no block is ever requested.
    d.device.responder = [](const ScriptedDevice::Exchange&) { return Bytes(); };
    EXPECT_FALSE(d.Compare());
    EXPECT_TRUE(d.state.AbortFlag);
    EXPECT_EQ(d.op.questions, std::vector<std::string>{"Error - try again ?"});
    EXPECT_EQ(d.device.CountCommands(opcode::kReadBlockCheck), 0);
}

TEST(Compare, ImageTooSmallIsNeverEqual) {
    MemoryDevice d(ImageKind::Kind64K);
    // The buffer is real but its stated size is too short for the kind, so the compare must refuse
    // before it sends any command.
    EXPECT_FALSE(CompareWithDevice(d.link, d.image.data(), 1000, "Comparing", false));
    EXPECT_TRUE(d.device.commands.empty());
}

}  // namespace
}  // namespace isp::test
