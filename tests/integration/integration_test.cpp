// The tool's own port, link and memory compare against the real isp-sim
// program over a pseudo-terminal: every memory kind programmed end to end,
// the speed raise, recovery from line faults, the unprotect restart of
// Kind137351, and the HexFrame device.
#include <gtest/gtest.h>

#include <algorithm>

#include "config/settings.h"
#include "package/block_signature.h"
#include "package/sample_image.h"
#include "protocol/block_address.h"
#include "sim_process.h"
#include "tool_session.h"

namespace isp::integration {
namespace {

using test::SimProcess;

constexpr uint32_t kOptionOffset = 137344;

Bytes B(std::initializer_list<uint8_t> bytes) {
    Bytes out;
    for (uint8_t b : bytes) out.push_back(static_cast<char>(b));
    return out;
}

const Bytes kFF2 = B({0xFF, 0xFF});

void Resign(ImageKind kind, Bytes& image) {
    if (KindHasSignatureTable(kind))
        FillSignatureTable(kind, reinterpret_cast<uint8_t*>(&image[0]), image.size());
}

// A program of the kind: varied bytes, every fifth block left at 0xFF (such
// blocks are not sent), option bytes for Kind137351, the table filled in.
Bytes SampleProgram(ImageKind kind, uint32_t seed) {
    Bytes image = FillerImage(kind, seed);
    const BlockRange blocks = ProgramBlocks(kind);
    for (uint32_t i = blocks.first + 2; i < blocks.count; i += 5)
        image.replace(std::size_t{kBlockSize} * i, kBlockSize, kBlockSize, '\xFF');
    if (kind == ImageKind::Kind137351)
        image.replace(kOptionOffset, 7, B({0x02, 0x3C, 0x00, 0xFF, 0x81, 0x7E, 0x11}));
    Resign(kind, image);
    return image;
}

// What the device held before: another program in every block (so that a
// block written without an erase would show), other option bytes (the first
// one at most 3, so writing them needs no restart), and the rest of the image
// as it is, since the boot loader never writes there.
Bytes OldMemory(ImageKind kind, const Bytes& image) {
    Bytes old = image;
    const Bytes other = FillerImage(kind, 991);
    const BlockRange blocks = ProgramBlocks(kind);
    const std::size_t from = std::size_t{kBlockSize} * blocks.first;
    old.replace(from, kBlockSize * blocks.count - from, other, from,
                kBlockSize * blocks.count - from);
    if (kind == ImageKind::Kind137351)
        old.replace(kOptionOffset, 7, B({0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    return old;
}

struct KindCase {
    const char* name;
    ImageKind kind;
    const char* simKind;
    uint8_t device;
    uint16_t divisor;  // speed of the wake-up code
    Bytes packet;      // the wake-up code as the run sends it
    uint16_t reopen;   // the speed opened again after the code (0 = none)
    std::vector<std::string> simArgs;
    const char* versionStatus;  // the status of "ISP module version"
    const char* logPart;        // a further piece of the status log
};

std::vector<KindCase> KindCases() {
    using config::EntryCode;
    return {
        {"Kind32K, code 1",
         ImageKind::Kind32K,
         "32K",
         1,
         24,
         kFF2 + EntryCode("1") + B({0xB2, 0xFF}),
         0,
         {},
         "1.09",
         ""},
        {"Kind64K, code 9, module 1.03",
         ImageKind::Kind64K,
         "64K",
         9,
         24,
         kFF2 + EntryCode("9") + B({0xB2, 0xFF}),
         0,
         {"--module-version", "103"},
         "1.03",
         ""},
        {"Kind28K, code 5",
         ImageKind::Kind28K,
         "28K",
         5,
         6,
         EntryCode("5") + B({0xEC, 0xFF}),
         0,
         {},
         "1.09",
         "Option registers: ok"},
        {"Kind56K, code 13",
         ImageKind::Kind56K,
         "56K",
         13,
         6,
         EntryCode("13") + B({0xD9, 0xFF}),
         0,
         {},
         "1.09",
         "Option registers: ok"},
        {"Kind120K, code 18",
         ImageKind::Kind120K,
         "120K",
         18,
         2,
         EntryCode("18") + B({0xF3, 0xFF}),
         2,
         {},
         "1.09",
         ""},
        {"Kind25408, code 47",
         ImageKind::Kind25408,
         "25408",
         47,
         6,
         EntryCode("47-48") + B({47, 0xEC, 0xFF}),
         0,
         {},
         "1.09",
         ""},
        {"Kind137351, code 63, protected",
         ImageKind::Kind137351,
         "137351",
         63,
         1,
         EntryCode("63"),
         0,
         {"--protected"},
         "1.09",
         // "4" AA, then the option bytes written, then read back in order.
         "Option registers: protected\n\nwritten\n\nok\nErasing"},
        {"Kind512K, code 6, old module",
         ImageKind::Kind512K,
         "512K",
         6,
         24,
         kFF2 + EntryCode("6") + B({0xB2, 0xFF}),
         0,
         {"--module-version", "old"},
         "unknown",
         ""},
    };
}

std::vector<std::string> SimArgs(const KindCase& c) {
    std::vector<std::string> args = {
        "--device", std::to_string(c.device), "--kind", c.simKind, "--dump", "@/dump.bin",
        "--trace",  "@/sim-trace.txt"};
    args.insert(args.end(), c.simArgs.begin(), c.simArgs.end());
    return args;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ToolAgainstEmulator, EveryKindIsProgrammedVerifiedAndDumpedAsTheImage) {
    for (const KindCase& c : KindCases()) {
        SCOPED_TRACE(c.name);
        const Bytes image = SampleProgram(c.kind, c.device);
        SimProcess sim(SimArgs(c), OldMemory(c.kind, image));
        ASSERT_TRUE(sim.Ready());
        Bytes changed = image;
        {
            ToolSession tool(sim.Folder(), SimProcess::kPortName, c.device, c.kind,
                             sim.Path("tool-trace.txt"));
            ASSERT_TRUE(tool.Enter(c.divisor, c.packet, c.reopen)) << tool.Log();
            const Bytes ready = tool.Greet();
            ASSERT_TRUE(ReadyAccepted(c.kind, ready)) << ready;
            ASSERT_EQ(tool.Handshake(), "") << tool.Log();
            EXPECT_TRUE(Contains(tool.Log(), std::string("ISP module version: ") + c.versionStatus))
                << tool.Log();
            ASSERT_EQ(tool.Program(image), "") << tool.Log();
            EXPECT_TRUE(Contains(tool.Log(), "Verifying: ok")) << tool.Log();
            EXPECT_TRUE(Contains(tool.Log(), c.logPart)) << tool.Log();
            EXPECT_FALSE(Contains(tool.Log(), "Error - try again ?")) << tool.Log();

            // One changed byte, in a block the verify compared, is a difference
            // (the signed kinds carry the new signature in their table).
            const BlockRange blocks = ProgramBlocks(c.kind);
            const std::size_t at = std::size_t{kBlockSize} * (blocks.first + 1) + 77;
            changed[at] = static_cast<char>(changed[at] ^ 0x04);
            Resign(c.kind, changed);
            EXPECT_FALSE(tool.Compare(changed, "Comparing", false));
            EXPECT_TRUE(tool.Compare(image, "Comparing", false));
            EXPECT_FALSE(tool.state.AbortFlag);
        }
        ASSERT_TRUE(sim.Stop());
        const Bytes dump = sim.ReadFile("dump.bin");
        ASSERT_EQ(dump.size(), image.size());
        EXPECT_TRUE(dump == image)
            << "first difference at "
            << std::mismatch(dump.begin(), dump.end(), image.begin()).first - dump.begin();
    }
}

TEST(ToolAgainstEmulator, UnprotectRestartEntersAgainAndFinishes) {
    // Option bytes whose first one was above 3 are written, the device resets
    // to its firmware, and the run starts over from the entry.
    const ImageKind kind = ImageKind::Kind137351;
    const Bytes image = SampleProgram(kind, 63);
    Bytes old = OldMemory(kind, image);
    old[kOptionOffset] = 0x05;
    SimProcess sim({"--device", "63", "--kind", "137351", "--dump", "@/dump.bin"}, old);
    ASSERT_TRUE(sim.Ready());
    {
        ToolSession tool(sim.Folder(), SimProcess::kPortName, 63, kind);
        for (const char* expected : {"unprotect restart", ""}) {
            ASSERT_TRUE(tool.Enter(1, config::EntryCode("63"))) << tool.Log();
            ASSERT_TRUE(ReadyAccepted(kind, tool.Greet()));
            ASSERT_EQ(tool.Handshake(), "") << tool.Log();
            ASSERT_EQ(tool.Program(image), expected) << tool.Log();
        }
        EXPECT_TRUE(Contains(tool.Log(),
                             "written\n\nProgramming must restart in order to unprotect device.\n"))
            << tool.Log();
    }
    ASSERT_TRUE(sim.Stop());
    EXPECT_TRUE(sim.ReadFile("dump.bin") == image);
}

TEST(ToolAgainstEmulator, SpeedRaiseMovesBothSidesToTheNewSpeed) {
    // Code 1 raises to the word 0xFFF6, 38,400 bit/s.
    const Bytes image = SampleProgram(ImageKind::Kind32K, 5);
    SimProcess sim({"--device", "1", "--kind", "32K", "--wire", "--trace", "@/sim-trace.txt"},
                   image);
    ASSERT_TRUE(sim.Ready());
    ToolSession tool(sim.Folder(), SimProcess::kPortName, 1, ImageKind::Kind32K);
    ASSERT_TRUE(tool.Enter(24, kFF2 + config::EntryCode("1") + B({0xB2, 0xFF})));
    ASSERT_TRUE(ReadyAccepted(ImageKind::Kind32K, tool.Greet()));
    ASSERT_EQ(tool.Handshake(), "") << tool.Log();
    ASSERT_GE(tool.ModuleVersion(), "106");
    ASSERT_EQ(tool.RaiseSpeed(0xFFF6, 3), "") << tool.Log();
    EXPECT_TRUE(Contains(tool.Log(), "Increase RS speed: ok")) << tool.Log();
    EXPECT_EQ(tool.port.BaudRate(), 38400u);
    // The whole memory is read back at the new speed.
    EXPECT_TRUE(tool.Compare(image, "Comparing", false)) << tool.Log();
    EXPECT_FALSE(tool.state.AbortFlag);
    EXPECT_TRUE(Contains(sim.ReadFile("sim-trace.txt"), "line speed 38400"));
}

std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(ToolAgainstEmulator, LineFaultsAreRecoveredByRetryAndResynchronisation) {
    // A "-" answer, a block frame broken on its way and a lost acknowledgement
    // each cost one attempt, then SyncLink and the repeated command succeed; a
    // damaged block check restarts the verify.  No question reaches the
    // operator, and the device ends up holding the image.
    const struct {
        const char* fault;
        const char* simNote;  // empty: the emulator notes nothing for it
        std::size_t verifyPasses;
    } cases[] = {
        {"nak=40", "fault: answered \"-\"", 1},
        {"corrupt-rx=3000", "from the tool corrupted", 1},
        {"drop-tx=170", "to the tool dropped", 1},
        {"corrupt-tx=500", "", 2},  // a byte of the 35th "L" reply of the verify
    };
    for (const auto& f : cases) {
        SCOPED_TRACE(f.fault);
        const Bytes image = SampleProgram(ImageKind::Kind32K, 8);
        SimProcess sim({"--device", "1", "--kind", "32K", "--fault", f.fault, "--dump",
                        "@/dump.bin", "--trace", "@/sim-trace.txt"});
        ASSERT_TRUE(sim.Ready());
        std::string log;
        {
            ToolSession tool(sim.Folder(), SimProcess::kPortName, 1, ImageKind::Kind32K);
            ASSERT_TRUE(tool.Enter(24, kFF2 + config::EntryCode("1") + B({0xB2, 0xFF})));
            ASSERT_TRUE(ReadyAccepted(ImageKind::Kind32K, tool.Greet()));
            ASSERT_EQ(tool.Handshake(), "") << tool.Log();
            ASSERT_EQ(tool.Program(image), "") << tool.Log();
            log = tool.Log();
        }
        EXPECT_FALSE(Contains(log, "Error - try again ?")) << log;
        EXPECT_EQ(CountOf(log, "\nVerifying\n"), f.verifyPasses) << log;
        EXPECT_EQ(CountOf(log, "\nErasing\n"), 1u) << log;
        ASSERT_TRUE(sim.Stop());
        const std::string trace = sim.ReadFile("sim-trace.txt");
        const std::size_t fault = *f.simNote ? trace.find(f.simNote) : 0;
        ASSERT_NE(fault, std::string::npos);
        EXPECT_NE(trace.find("resync", fault), std::string::npos);
        EXPECT_TRUE(sim.ReadFile("dump.bin") == image);
    }
}

TEST(ToolAgainstEmulator, HexFrameDeviceCarriesTheWholeSessionInFrames) {
    const ImageKind kind = ImageKind::Kind25408;
    const Bytes image = SampleProgram(kind, 24);
    SimProcess sim({"--device", "24", "--kind", "25408", "--dump", "@/dump.bin"},
                   OldMemory(kind, image));
    ASSERT_TRUE(sim.Ready());
    {
        ToolSession tool(sim.Folder(), SimProcess::kPortName, 24, kind);
        ASSERT_TRUE(tool.Enter(2, config::EntryCode("24"))) << tool.Log();
        EXPECT_TRUE(Contains(tool.Log(), "sent\nrecd = 63 =\n")) << tool.Log();
        ASSERT_TRUE(ReadyAccepted(kind, tool.Greet()));
        ASSERT_EQ(tool.Handshake(), "") << tool.Log();
        ASSERT_EQ(tool.Program(image), "") << tool.Log();
        Bytes changed = image;
        changed[300] = static_cast<char>(changed[300] ^ 0x80);
        Resign(kind, changed);
        EXPECT_FALSE(tool.Compare(changed, "Comparing", false));
    }
    ASSERT_TRUE(sim.Stop());
    EXPECT_TRUE(sim.ReadFile("dump.bin") == image);
}

}  // namespace
}  // namespace isp::integration
