// Complete unattended updates: the real isp program, built into a delivery,
// against the real isp-sim on a pseudo-terminal, for every memory kind (on
// both bases of a delivery, the window program and the console program) and
// the version decisions, the default restore, the unprotect restart and the
// ISP-module update.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <iterator>
#include <tuple>

#include "programs.h"
#include "station.h"

namespace isp::e2e {
namespace {

struct KindCase {
    const char* name;
    ImageKind kind;
    const char* simKind;
    uint8_t device;
    std::vector<std::string> extra;  // further isp-sim options
};

void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

// The program a delivery is built on.
struct Base {
    const char* name;
    const char* program;
};
const Base kBases[] = {{"window", ISP_PROGRAM}, {"console", ISP_CLI_PROGRAM}};

void PrintTo(const Base& b, std::ostream* os) {
    *os << b.name;
}

class EveryKind : public ::testing::TestWithParam<std::tuple<KindCase, Base>> {};

// A full update ends with 6 and the memory holding the program; run again on
// the updated device it finds the same program and writes nothing.
TEST_P(EveryKind, UpdatesAndThenFindsTheSameProgram) {
    const KindCase& c = std::get<0>(GetParam());
    const Base& base = std::get<1>(GetParam());
    const Bytes program = HeaderProgram(c.kind, c.device, "1.05 2010-01-01", 7);
    // Another program in every block the update writes; what lies outside
    // them (the header and signature table of two kinds) the device keeps.
    const Bytes older = OlderProgram(c.kind, c.device, program, 99);
    std::vector<std::string> args{"--device", std::to_string(c.device), "--kind", c.simKind};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    Station station(LateFirstAnswer(args), older);
    ASSERT_TRUE(station.Ready());
    const std::string delivery = station.Delivery({program}, base.program);

    IspOutcome first = station.Run(delivery);
    EXPECT_TRUE(first.exited) << first.output;
    EXPECT_EQ(first.code, 6) << first.output;
    EXPECT_EQ(first.Count("program successfully updated"), 1) << first.output;

    IspOutcome second = station.Run(delivery);
    EXPECT_EQ(second.code, 5) << second.output;
    EXPECT_TRUE(second.Has("the same")) << second.output;
    EXPECT_FALSE(second.Has("Erasing")) << second.output;

    std::string why;
    EXPECT_TRUE(HoldsProgram(station.StopAndDump(), program, c.kind, c.device, why)) << why;
}

INSTANTIATE_TEST_SUITE_P(
    E2E, EveryKind,
    ::testing::Combine(
        ::testing::Values(KindCase{"Kind32K_code1", ImageKind::Kind32K, "32K", 1, {}},
                          KindCase{"Kind64K_code9", ImageKind::Kind64K, "64K", 9, {}},
                          KindCase{"Kind28K_code5", ImageKind::Kind28K, "28K", 5, {}},
                          KindCase{"Kind56K_code13", ImageKind::Kind56K, "56K", 13, {}},
                          KindCase{"Kind120K_code18", ImageKind::Kind120K, "120K", 18, {}},
                          KindCase{"Kind25408_code47", ImageKind::Kind25408, "25408", 47, {}},
                          KindCase{"Kind137351_code63", ImageKind::Kind137351, "137351", 63, {}},
                          KindCase{"Kind512K_code6", ImageKind::Kind512K, "512K", 6, {}}),
        ::testing::ValuesIn(kBases)),
    [](const ::testing::TestParamInfo<std::tuple<KindCase, Base>>& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// A device that holds another device's program, or a newer one, is only
// restarted (6, memory untouched), except that FULLAUTODEFAULT programs the
// older version.
TEST(VersionDecision, ConflictAndDowngradeLeaveTheMemoryAloneExceptWithFullAutoDefault) {
    struct Case {
        const char* name;
        uint8_t heldDevice;
        const char* heldVersion;
        const char* word;
        bool programmed;
        const char* logged;
    };
    const Case cases[] = {
        {"conflict", 5, "1.04 2009-01-01", "FULLAUTO", false, "Versions conflict !!!"},
        {"downgrade", 13, "1.06 2011-01-01", "FULLAUTO", false, "Restarting"},
        {"downgrade with FULLAUTODEFAULT", 13, "1.06 2011-01-01", "FULLAUTODEFAULT", true,
         "program successfully updated"},
    };
    for (const Case& c : cases) {
        const Bytes held = HeaderProgram(ImageKind::Kind56K, c.heldDevice, c.heldVersion, 3);
        const Bytes program = HeaderProgram(ImageKind::Kind56K, 13, "1.05 2010-01-01", 4);
        Station station(LateFirstAnswer({"--device", "13", "--kind", "56K"}), held);
        ASSERT_TRUE(station.Ready()) << c.name;
        IspOutcome out = station.Run(station.Delivery({program}), {"7", c.word});
        EXPECT_EQ(out.code, 6) << c.name << "\n" << out.output;
        EXPECT_TRUE(out.Has(c.logged)) << c.name << "\n" << out.output;
        EXPECT_EQ(out.Has("Erasing"), c.programmed) << c.name << "\n" << out.output;
        std::string why;
        EXPECT_TRUE(HoldsProgram(station.StopAndDump(), c.programmed ? program : held,
                                 ImageKind::Kind56K, 13, why))
            << c.name << ": " << why;
    }
}

// A GSM module programmed with AUTODEFAULT gets its default settings back;
// with AUTO it does not.
TEST(DefaultRestore, AutoDefaultRestoresAGsmModuleAndAutoDoesNot) {
    for (const char* word : {"AUTODEFAULT", "AUTO"}) {
        const Bytes program = HeaderProgram(ImageKind::Kind120K, 27, "1.09 2012-05-06", 5);
        Station station(LateFirstAnswer({"--device", "27", "--kind", "120K"}));
        ASSERT_TRUE(station.Ready());
        IspOutcome out = station.Run(station.Delivery({program}), {"7", word});
        EXPECT_EQ(out.code, 6) << word << "\n" << out.output;
        EXPECT_EQ(out.Has("Restoring default settings"), std::string(word) == "AUTODEFAULT")
            << word << "\n"
            << out.output;
        if (std::string(word) == "AUTODEFAULT") {
            EXPECT_FALSE(out.Has("error")) << out.output;
        }
    }
}

// Kind137351 with its protection byte unset and option bytes whose first was
// above 3: "protected", "written", the restart from the set-up, and then the
// update completes.
TEST(OptionBytes, ProtectedDeviceIsUnprotectedAndThenProgrammed) {
    const Bytes program = HeaderProgram(ImageKind::Kind137351, 63, "1.05 2010-01-01", 6);
    Bytes held = HeaderProgram(ImageKind::Kind137351, 63, "1.04 2009-01-01", 8);
    for (std::size_t k = 0; k < 7; ++k) held[137344 + k] = static_cast<char>(0x10 + k);
    Station station(LateFirstAnswer({"--device", "63", "--kind", "137351", "--protected"}), held);
    ASSERT_TRUE(station.Ready());
    IspOutcome out = station.Run(station.Delivery({program}));
    EXPECT_EQ(out.code, 6) << out.output;
    EXPECT_TRUE(out.Has("protected")) << out.output;
    EXPECT_TRUE(out.Has("written")) << out.output;
    EXPECT_TRUE(out.Has("Programming must restart in order to unprotect device.")) << out.output;
    EXPECT_EQ(out.Count("program successfully updated"), 1) << out.output;
    std::string why;
    Bytes memory = station.StopAndDump();
    EXPECT_TRUE(HoldsProgram(memory, program, ImageKind::Kind137351, 63, why)) << why;
    EXPECT_EQ(memory.substr(137344, 7), program.substr(137344, 7));
}

#ifdef ISP_CELLIOS_PROGRAM
// Code 40 with an ISP module older than 1.09: the module update payload
// first, then, after the restart, the firmware; the success line once.
TEST(ModuleUpdate, OldModuleGetsThePayloadAndThenTheFirmware) {
    const Bytes program = HeaderProgram(ImageKind::Kind120K, 40, "1.09 2012-05-06", 9);
    Station station(LateFirstAnswer({"--device", "40", "--kind", "120K", "--module-version", "108",
                                     "--module-dump", "@/module.bin"}));
    ASSERT_TRUE(station.Ready());
    IspOutcome out = station.Run(station.Delivery({program}, ISP_CELLIOS_PROGRAM));
    EXPECT_EQ(out.code, 6) << out.output;
    EXPECT_EQ(out.Count("program successfully updated"), 1) << out.output;
    EXPECT_EQ(out.Count("Program version in file"), 3) << out.output;  // file, payload, file
    std::string why;
    EXPECT_TRUE(HoldsProgram(station.StopAndDump(), program, ImageKind::Kind120K, 40, why)) << why;
    // The module area holds the payload the test program carries, as the
    // build made it.
    std::ifstream payloadFile(ISP_CELLIOS_PAYLOAD, std::ios::binary);
    const Bytes payload((std::istreambuf_iterator<char>(payloadFile)),
                        std::istreambuf_iterator<char>());
    ASSERT_EQ(payload.size(), 32768u);
    EXPECT_TRUE(station.ModuleDump() == payload) << "the module area does not hold the payload";
}

// A build without the update program ends such a run before anything is
// written, and says why.
TEST(ModuleUpdate, WithoutTheUpdateProgramNothingIsWritten) {
    const Bytes program = HeaderProgram(ImageKind::Kind120K, 40, "1.09 2012-05-06", 9);
    const Bytes held = HeaderProgram(ImageKind::Kind120K, 40, "1.08 2011-05-06", 10);
    Station station(
        LateFirstAnswer({"--device", "40", "--kind", "120K", "--module-version", "108"}), held);
    ASSERT_TRUE(station.Ready());
    IspOutcome out = station.Run(station.Delivery({program}));
    EXPECT_EQ(out.code, 4) << out.output;
    EXPECT_TRUE(out.Has("ISP module update program is missing")) << out.output;
    EXPECT_FALSE(out.Has("Erasing")) << out.output;
    std::string why;
    EXPECT_TRUE(HoldsProgram(station.StopAndDump(), held, ImageKind::Kind120K, 40, why)) << why;
}
#endif

}  // namespace
}  // namespace isp::e2e
