// The run, the tool's own port, link and memory compare against the real
// isp-sim program over a pseudo-terminal: every memory kind updated end to
// end by the run itself, the speed raise, recovery from line faults, the
// unprotect restart of Kind137351, and the HexFrame device.  Link-level
// checks (the memory compare, the line speed) run over the link the run's
// own first steps brought up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/block_signature.h"
#include "programs.h"
#include "protocol/block_address.h"
#include "protocol/memory_compare.h"
#include "real_run.h"
#include "run/run_steps.h"
#include "sim_process.h"

namespace isp::integration {
namespace {

using e2e::HeaderProgram;
using e2e::HoldsProgram;
using e2e::WrittenPart;
using e2e::WrittenRange;
using test::SimProcess;

constexpr uint32_t kOptionOffset = 137344;

void Resign(ImageKind kind, Bytes& image) {
    if (KindHasSignatureTable(kind))
        FillSignatureTable(kind, reinterpret_cast<uint8_t*>(&image[0]), image.size());
}

// What the device held before: another program, of an older version, in
// every block the update writes (so that a block written without an erase
// would show); what lies outside them the device keeps.
Bytes OlderProgram(ImageKind kind, uint8_t device, const Bytes& program) {
    Bytes older = program;
    const WrittenRange range = WrittenPart(kind);
    const Bytes other = HeaderProgram(kind, device, "1.04 2009-01-01", 99);
    older.replace(range.first, range.end - range.first,
                  other.substr(range.first, range.end - range.first));
    return older;
}

// The run's steps up to a synchronised link with the device's ISP module.
bool BringUpTheLink(RealRun& r, bool raiseSpeed = false) {
    return SetUp(r.rc) == StepEnd::Next && EnterIspMode(r.rc) == StepEnd::Next && !r.rc.Aborted() &&
           Handshake(r.rc) == StepEnd::Next && (!raiseSpeed || RaiseSpeed(r.rc) == StepEnd::Next) &&
           !r.rc.Aborted();
}

bool Compare(RealRun& r, const Bytes& image) {
    return CompareWithDevice(r.rc.link, reinterpret_cast<const uint8_t*>(image.data()),
                             image.size(), "Comparing", false);
}

// What the run wrote: the loaded image (with the fresh random pair of the
// synopsis boards), as long as the program.
Bytes Written(const RealRun& r, const Bytes& program) {
    return Bytes(r.package.ProgramImage.begin(),
                 r.package.ProgramImage.begin() + static_cast<std::ptrdiff_t>(program.size()));
}

std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

struct KindCase {
    const char* name;
    ImageKind kind;
    const char* simKind;
    uint8_t device;
    std::vector<std::string> simArgs;
    const char* versionStatus;  // the status of "ISP module version"
    const char* logPart;        // a further piece of the status log
};

const KindCase kKindCases[] = {
    {"Kind32K, code 1", ImageKind::Kind32K, "32K", 1, {}, "1.09", "Increase RS speed: ok"},
    {"Kind64K, code 9, module 1.03",
     ImageKind::Kind64K,
     "64K",
     9,
     {"--module-version", "103"},
     "1.03",
     ""},
    {"Kind28K, code 5", ImageKind::Kind28K, "28K", 5, {}, "1.09", "Option registers: ok"},
    {"Kind56K, code 13", ImageKind::Kind56K, "56K", 13, {}, "1.09", "Option registers: ok"},
    {"Kind120K, code 18", ImageKind::Kind120K, "120K", 18, {}, "1.09", ""},
    {"Kind25408, code 47", ImageKind::Kind25408, "25408", 47, {}, "1.09", ""},
    {"Kind137351, code 63, protected",
     ImageKind::Kind137351,
     "137351",
     63,
     {"--protected"},
     "1.09",
     "Option registers: protected"},
    {"Kind512K, code 6, old module",
     ImageKind::Kind512K,
     "512K",
     6,
     {"--module-version", "old"},
     "unknown",
     ""},
};

// An unattended run updates the device (6, the success line, the memory
// holding the program); then, over the link of a second run's first steps,
// the memory compares equal to what was written and a changed byte in a
// block the verify compared is a difference.
TEST(ToolAgainstEmulator, EveryKindIsProgrammedVerifiedAndDumpedAsTheImage) {
    for (const KindCase& c : kKindCases) {
        SCOPED_TRACE(c.name);
        const Bytes program = HeaderProgram(c.kind, c.device, "1.05 2010-01-01", c.device);
        std::vector<std::string> args{
            "--device", std::to_string(c.device), "--kind", c.simKind, "--dump", "@/dump.bin"};
        args.insert(args.end(), c.simArgs.begin(), c.simArgs.end());
        SimProcess sim(args, OlderProgram(c.kind, c.device, program));
        ASSERT_TRUE(sim.Ready());
        Bytes written;
        {
            RealRun r(sim, program);
            RunProgramming(r.rc);
            EXPECT_EQ(r.session.SessionResult, 6) << r.Log();
            EXPECT_EQ(CountOf(r.Log(), "program successfully updated"), 1u) << r.Log();
            EXPECT_TRUE(r.Logged(std::string("ISP module version: ") + c.versionStatus)) << r.Log();
            EXPECT_TRUE(r.Logged("Verifying: ok")) << r.Log();
            EXPECT_TRUE(r.Logged(c.logPart)) << r.Log();
            EXPECT_FALSE(r.Logged("Error - try again ?")) << r.Log();
            written = Written(r, program);
        }
        {
            RealRun r(sim, program);
            ASSERT_TRUE(BringUpTheLink(r)) << r.Log();
            Bytes changed = written;
            const BlockRange blocks = ProgramBlocks(c.kind);
            const std::size_t at = std::size_t{kBlockSize} * (blocks.first + 1) + 77;
            changed[at] = static_cast<char>(changed[at] ^ 0x04);
            Resign(c.kind, changed);
            EXPECT_FALSE(Compare(r, changed));
            EXPECT_TRUE(Compare(r, written)) << r.Log();
            EXPECT_FALSE(r.rc.Aborted());
        }
        ASSERT_TRUE(sim.Stop());
        std::string why;
        EXPECT_TRUE(HoldsProgram(sim.ReadFile("dump.bin"), program, c.kind, c.device, why)) << why;
    }
}

TEST(ToolAgainstEmulator, UnprotectRestartEntersAgainAndFinishes) {
    // Option bytes whose first one was above 3 are written, the device resets
    // to its firmware, and the run starts over from the entry.
    const ImageKind kind = ImageKind::Kind137351;
    const Bytes program = HeaderProgram(kind, 63, "1.05 2010-01-01", 63);
    Bytes old = OlderProgram(kind, 63, program);
    old[kOptionOffset] = 0x05;
    SimProcess sim({"--device", "63", "--kind", "137351", "--dump", "@/dump.bin"}, old);
    ASSERT_TRUE(sim.Ready());
    {
        RealRun r(sim, program);
        RunProgramming(r.rc);
        EXPECT_EQ(r.session.SessionResult, 6) << r.Log();
        EXPECT_TRUE(
            r.Logged("Option registers: written\n\n"
                     "Programming must restart in order to unprotect device.\n"))
            << r.Log();
        EXPECT_EQ(CountOf(r.Log(), "Starting ISP mode: ok"), 2u) << r.Log();
        EXPECT_EQ(CountOf(r.Log(), "program successfully updated"), 1u) << r.Log();
    }
    ASSERT_TRUE(sim.Stop());
    std::string why;
    const Bytes dump = sim.ReadFile("dump.bin");
    EXPECT_TRUE(HoldsProgram(dump, program, kind, 63, why)) << why;
    EXPECT_EQ(dump.substr(kOptionOffset, 7), program.substr(kOptionOffset, 7));
}

TEST(ToolAgainstEmulator, SpeedRaiseMovesBothSidesToTheNewSpeed) {
    // Code 1 raises to the word 0xFFF6, 38,400 bit/s.
    const Bytes program = HeaderProgram(ImageKind::Kind32K, 1, "1.05 2010-01-01", 5);
    SimProcess sim({"--device", "1", "--kind", "32K", "--wire", "--trace", "@/sim-trace.txt"},
                   program);
    ASSERT_TRUE(sim.Ready());
    RealRun r(sim, program);
    ASSERT_TRUE(BringUpTheLink(r, true)) << r.Log();
    ASSERT_GE(r.run.ModuleVersion, "106");
    EXPECT_TRUE(r.Logged("Increase RS speed: ok")) << r.Log();
    EXPECT_EQ(r.port.BaudRate(), 38400u);
    // The whole memory is read back at the new speed.
    EXPECT_TRUE(Compare(r, program)) << r.Log();
    EXPECT_FALSE(r.rc.Aborted());
    EXPECT_NE(sim.ReadFile("sim-trace.txt").find("line speed 38400"), std::string::npos);
}

// A "-" answer, a block frame broken on its way and a lost acknowledgement
// each cost one attempt, then the link synchronisation and the repeated
// command succeed; a damaged block check restarts the verify.  No question
// reaches the operator, and the device ends up holding the program.
TEST(ToolAgainstEmulator, LineFaultsAreRecoveredByRetryAndResynchronisation) {
    const struct {
        const char* fault;
        std::size_t verifyPasses;
    } cases[] = {
        {"nak@k", 1},
        {"corrupt-rx@##100", 1},
        {"drop-tx@##50", 1},
        {"corrupt-tx@L#100", 2},
    };
    const Bytes program = HeaderProgram(ImageKind::Kind32K, 1, "1.05 2010-01-01", 8);
    for (const auto& f : cases) {
        SCOPED_TRACE(f.fault);
        SimProcess sim({"--device", "1", "--kind", "32K", "--fault", f.fault, "--dump",
                        "@/dump.bin", "--trace", "@/sim-trace.txt"},
                       OlderProgram(ImageKind::Kind32K, 1, program));
        ASSERT_TRUE(sim.Ready());
        std::string log;
        {
            RealRun r(sim, program);
            RunProgramming(r.rc);
            EXPECT_EQ(r.session.SessionResult, 6) << r.Log();
            log = r.Log();
        }
        EXPECT_EQ(log.find("Error - try again ?"), std::string::npos) << log;
        EXPECT_EQ(CountOf(log, "\nVerifying\n"), f.verifyPasses) << log;
        EXPECT_EQ(CountOf(log, "\nErasing\n"), 1u) << log;
        ASSERT_TRUE(sim.Stop());
        const std::string trace = sim.ReadFile("sim-trace.txt");
        const std::size_t fault = trace.find("-- fault: ");
        ASSERT_NE(fault, std::string::npos);
        EXPECT_NE(trace.find("resync", fault), std::string::npos);
        std::string why;
        EXPECT_TRUE(HoldsProgram(sim.ReadFile("dump.bin"), program, ImageKind::Kind32K, 1, why))
            << why;
    }
}

TEST(ToolAgainstEmulator, HexFrameDeviceCarriesTheWholeSessionInFrames) {
    const ImageKind kind = ImageKind::Kind25408;
    const Bytes program = HeaderProgram(kind, 24, "1.05 2010-01-01", 24);
    SimProcess sim({"--device", "24", "--kind", "25408", "--dump", "@/dump.bin"},
                   OlderProgram(kind, 24, program));
    ASSERT_TRUE(sim.Ready());
    {
        RealRun r(sim, program);
        RunProgramming(r.rc);
        EXPECT_EQ(r.session.SessionResult, 6) << r.Log();
        EXPECT_TRUE(r.Logged("recd = 63 =\n")) << r.Log();
        EXPECT_EQ(CountOf(r.Log(), "program successfully updated"), 1u) << r.Log();
    }
    {
        RealRun r(sim, program);
        ASSERT_TRUE(BringUpTheLink(r)) << r.Log();
        Bytes changed = program;
        changed[300] = static_cast<char>(changed[300] ^ 0x80);
        Resign(kind, changed);
        EXPECT_FALSE(Compare(r, changed));
        EXPECT_TRUE(Compare(r, program)) << r.Log();
    }
    ASSERT_TRUE(sim.Stop());
    std::string why;
    EXPECT_TRUE(HoldsProgram(sim.ReadFile("dump.bin"), program, kind, 24, why)) << why;
}

}  // namespace
}  // namespace isp::integration
