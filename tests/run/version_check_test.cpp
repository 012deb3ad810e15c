// The version check: the decision over the two version records as a table,
// and the step itself against a boot loader that reports a program header or
// a legacy text and block check.
#include "run/version_check.h"

#include <algorithm>

#include "boot_loader.h"
#include "config/settings.h"
#include "package/package_writer.h"
#include "package/sample_image.h"
#include "platform/resources.h"
#include "run/run_steps.h"
#include "run_fixture.h"

namespace isp::test {
namespace {

// Checks the version rules in two layers. DecideVersions and VersionsDiffer are called directly
// with hand-made records; VersionCheck then runs against a scripted BootLoader, reads the device's
// version over the line and acts on the outcome. These tests fill in the package by hand instead
// of reading one from disk. What happened is read from the StepEnd, the log, the questions asked
// and the commands the boot loader received, so a test can also show that a command was not sent.
VersionRecord Legacy(const char* text) {
    return {0, VersionRecord::kLegacy, text};
}

// The record a type 3 header gives: version, date, a blank and 32 blanks of free text.
VersionRecord Header(uint8_t code, const std::string& versionDate) {
    // "1.05 2008-11-20" has 15 characters, 16 with the blank, and resize fills the text up to 48.
    // The full length matters, since log lines are compared with this text, blanks included.
    Bytes text = versionDate + " ";
    text.resize(48, ' ');
    return {code, VersionRecord::kHeader, text};
}

// Neither record can be set against a file version: in the table both lead to Go and count as not
// different.
const VersionRecord kUnknown{0, VersionRecord::kUnknown, "unknown"};
const VersionRecord kPrototype{0, VersionRecord::kPrototype, "prototype"};

// A conflict is about the kind of device, a downgrade about age. A device chosen by hand passes
// both: code 3 with 1.09 takes a code 2 file with 1.05. skipDowngrade lifts the downgrade, as the
// two FULLAUTODEFAULT rows show. Dates count too: with 1.05 on both sides, 2008-11-21 in the
// device against 2008-11-20 in the file is a downgrade.
TEST(VersionDecision, ConflictDowngradeAndCompareRules) {
    using V = VersionVerdict;
    struct Case {
        const char* name;
        // The device comes first and the file second, in the order of the arrow in the names.
        VersionRecord device, file;
        // The clock is passed beside the text and is not taken from it here. Legacy programs must
        // agree on it, while a prototype in the device goes ahead with 1 against 0.
        uint8_t device24, file24;
        bool manual, skipDowngrade;
        // Tips the balance for a legacy device and a file with a header. With 1.08 in the device
        // and 1.07 in the file, "105" gives a downgrade and "106" lets the run go ahead.
        const char* module;
        V verdict;
        // note is expected in one row only, a card 15 file going into card 14; the reverse is a
        // conflict. differ is the answer of VersionsDiffer, which is independent of the verdict:
        // equal versions and unknown ones both give false with Go.
        bool note, differ;
    };
    // Code 44 may replace a legacy program, or be replaced by one, when the major number agrees:
    // 1.05 and 1.07 pass, 1.05 and 2.01 conflict. Code 45 conflicts with a legacy program even at
    // the same major number.
    const Case cases[] = {
        {"legacy 1.06 12MHz <- 1.07 12MHz", Legacy("1.06 12MHz"), Legacy("1.07 12MHz"), 0, 0, false,
         false, "106", V::Go, false, true},
        {"legacy 1.06 12MHz <- 1.07 24MHz", Legacy("1.06 12MHz"), Legacy("1.07 24MHz"), 0, 1, false,
         false, "106", V::Conflict, false, true},
        {"legacy 24MHz <- 24MHz", Legacy("1.06 24MHz"), Legacy("1.07 24MHz"), 1, 1, false, false,
         "106", V::Go, false, true},
        {"legacy 1.08 <- 1.07", Legacy("1.08 12MHz"), Legacy("1.07 12MHz"), 0, 0, false, false,
         "106", V::Downgrade, false, true},
        {"legacy 1.08 <- 1.07, FULLAUTODEFAULT", Legacy("1.08 12MHz"), Legacy("1.07 12MHz"), 0, 0,
         false, true, "106", V::Go, false, true},
        {"legacy equal versions", Legacy("1.07 12MHz"), Legacy("1.07 12MHz"), 0, 0, false, false,
         "106", V::Go, false, false},
        {"card 14 <- card 15", Header(14, "1.05 2008-11-20"), Header(15, "1.06 2009-01-01"), 0, 0,
         false, false, "106", V::Go, true, true},
        {"card 15 <- card 14", Header(15, "1.05 2008-11-20"), Header(14, "1.06 2009-01-01"), 0, 0,
         false, false, "106", V::Conflict, false, true},
        {"other device", Header(3, "1.05 2008-11-20"), Header(2, "1.06 2009-01-01"), 0, 0, false,
         false, "106", V::Conflict, false, true},
        {"header without device code", Header(0, "1.05 2008-11-20"), Header(2, "1.06 2009-01-01"),
         0, 0, false, false, "106", V::Go, false, true},
        {"equal header texts", Header(2, "1.05 2008-11-20"), Header(2, "1.05 2008-11-20"), 0, 0,
         false, false, "106", V::Go, false, false},
        {"header date newer", Header(2, "1.05 2008-11-21"), Header(2, "1.05 2008-11-20"), 0, 0,
         false, false, "106", V::Downgrade, false, true},
        {"header newer, FULLAUTODEFAULT", Header(2, "1.06 2009-01-01"),
         Header(2, "1.05 2008-11-20"), 0, 0, false, true, "106", V::Go, false, true},
        {"manual device, other device", Header(3, "1.09 2010-01-01"), Header(2, "1.05 2008-11-20"),
         0, 0, true, false, "106", V::Go, false, true},
        {"unknown device record", kUnknown, Header(2, "1.05 2008-11-20"), 0, 0, false, false, "106",
         V::Go, false, false},
        {"prototype in the device", kPrototype, Legacy("1.07 12MHz"), 1, 0, false, false, "106",
         V::Go, false, false},
        {"header device <- legacy file", Header(2, "1.01 2008-01-01"), Legacy("1.07 12MHz"), 0, 0,
         false, false, "106", V::Downgrade, false, true},
        {"legacy device newer <- header file, module 1.05", Legacy("1.08 12MHz"),
         Header(2, "1.07 2009-01-01"), 0, 0, false, false, "105", V::Downgrade, false, false},
        {"legacy device newer <- header file, module 1.06", Legacy("1.08 12MHz"),
         Header(2, "1.07 2009-01-01"), 0, 0, false, false, "106", V::Go, false, true},
        {"legacy device older <- header file, module 1.05", Legacy("1.06 12MHz"),
         Header(2, "1.07 2009-01-01"), 0, 0, false, false, "105", V::Go, false, false},
        {"legacy <- code 44, other major", Legacy("1.05 12MHz"), Header(44, "2.01 2011-01-01"), 0,
         0, false, false, "106", V::Conflict, false, true},
        {"legacy <- code 44, same major", Legacy("1.05 12MHz"), Header(44, "1.07 2011-01-01"), 0, 0,
         false, false, "106", V::Go, false, true},
        {"code 44 <- legacy, other major", Header(44, "2.01 2011-01-01"), Legacy("1.07 12MHz"), 0,
         0, false, false, "106", V::Conflict, false, true},
        {"code 44 <- legacy, same major", Header(44, "1.01 2011-01-01"), Legacy("1.07 12MHz"), 0, 0,
         false, false, "106", V::Downgrade, false, true},
        {"legacy <- code 45", Legacy("1.05 12MHz"), Header(45, "1.07 2011-01-01"), 0, 0, false,
         false, "106", V::Conflict, false, true},
        {"code 45 <- legacy", Header(45, "1.01 2011-01-01"), Legacy("1.07 12MHz"), 0, 0, false,
         false, "106", V::Conflict, false, true},
        {"code 45 <- code 45", Header(45, "1.01 2011-01-01"), Header(45, "1.07 2011-01-01"), 0, 0,
         false, false, "106", V::Go, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VersionFacts facts;
        facts.device = c.device;
        facts.file = c.file;
        facts.device24MHz = c.device24;
        facts.file24MHz = c.file24;
        facts.manualDevice = c.manual;
        facts.skipDowngrade = c.skipDowngrade;
        facts.moduleVersion = c.module;
        // Starts as the opposite of the expected value, so DecideVersions has to write it in every
        // case, also when there is nothing to note.
        bool note = !c.note;
        EXPECT_EQ(DecideVersions(facts, note), c.verdict);
        EXPECT_EQ(note, c.note);
        EXPECT_EQ(VersionsDiffer(facts), c.differ);
    }
}

// A Kind28K device with a boot loader that reports a header and holds a
// memory; the file's program is loaded with its own header.
struct VersionRun : RunFixture {
    // The base RunFixture is built before this member, so the device and the clock it takes
    // already exist.
    BootLoader boot{device, op.now, ImageKind::Kind28K};

    // The header is put into the image before the image is copied to the package, and the boot
    // loader gets the image last. The device memory thus equals the file until a test changes a
    // byte, even where the reported header gives another version.
    VersionRun(uint8_t code, const char* deviceVersion, const char* fileVersion)
        : RunFixture(ImageKind::Kind28K, code) {
        Bytes image = FillerImage(ImageKind::Kind28K, 7);
        PlaceHeader(image, ImageKind::Kind28K, HeaderType3(code, fileVersion));
        std::copy(image.begin(), image.end(), package.ProgramImage.begin());
        package.ProgramVersion = Header(code, fileVersion);
        run.ModuleVersion = "106";
        // A starting value different from the 5 and 6 of the closing steps, so a result left
        // untouched can be told apart.
        session.SessionResult = 4;
        boot.header = HeaderType3(code, deviceVersion);
        boot.Hold(package.ProgramImage);
    }
};

// Four reasons not to program, with the same way out: VersionCheck returns Closing, not EndRun,
// because the device still has to be restarted. The result is 5 if the program is already there
// and 6 if programming was refused.
TEST(VersionCheck, WaysToTheClosingStepsAndTheirResult) {
    const Bytes v105 = Header(2, "1.05 2008-11-20").text;
    const Bytes v106 = Header(2, "1.06 2009-01-01").text;
    struct Case {
        const char* name;
        uint8_t deviceCode;
        const char* deviceVersion;
        bool memoryDiffers;
        std::vector<std::string> log;
        int resultAfterClosing;
    };
    const Case cases[] = {
        {"the same program",
         2,
         "1.05 2008-11-20",
         false,
         {"Program version in hardware|" + v105, "Program version in file|" + v105,
          "Increase RS speed|ok", "Comparing|the same"},
         5},
        {"versions conflict",
         3,
         "1.05 2008-11-20",
         false,
         {"Program version in hardware|" + Header(3, "1.05 2008-11-20").text,
          "Program version in file|" + v105, "|Versions conflict !!!"},
         6},
        {"newer program in the device",
         2,
         "1.06 2009-01-01",
         false,
         {"Program version in hardware|" + v106, "Program version in file|" + v105},
         6},
        {"operator says No",
         2,
         "1.05 2008-11-20",
         true,
         {"Program version in hardware|" + v105, "Program version in file|" + v105,
          "Increase RS speed|ok", "Comparing|new"},
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VersionRun r(2, c.deviceVersion, "1.05 2008-11-20");
        // The constructor gave the device the file's code 2; the conflict case needs 3 here.
        r.boot.header = HeaderType3(c.deviceCode, c.deviceVersion);
        // One flipped bit is enough: the headers are equal, so the memory is compared, comes out
        // as "new", and the operator is asked. The case queues no answer, and that counts as the
        // No.
        if (c.memoryDiffers) r.boot.memory[300] ^= 0x01;
        EXPECT_EQ(VersionCheck(r.rc), StepEnd::Closing);
        EXPECT_EQ(r.Log(), c.log);
        EXPECT_EQ(r.op.questions, c.memoryDiffers ? std::vector<std::string>{"Continue ?"}
                                                  : std::vector<std::string>{});
        // Nothing that decides against programming raises the speed first.
        EXPECT_EQ(r.boot.Commands(':').size(), r.LogHas("Increase RS speed") ? 1u : 0u);

        EXPECT_EQ(ClosingSteps(r.rc), StepEnd::EndRun);
        EXPECT_EQ(r.Log().back(), "Restarting|ok");
        EXPECT_EQ(r.session.SessionResult, c.resultAfterClosing);
        // Exactly one restart, also after a refusal, so the device is not left in its boot loader.
        EXPECT_EQ(r.boot.Commands(opcode::kRestart).size(), 1u);
    }
}

// The file is newer, so the rules let it through. The question is asked only if the run is neither
// unattended nor the second pass after a module update, where it would hold up a run already
// agreed to.
TEST(VersionCheck, GoAheadAsksOnlyAnInteractiveFirstPass) {
    struct Case {
        const char* name;
        bool autoMode, afterModuleUpdate;
        std::vector<std::string> questions;
    };
    const Case cases[] = {
        {"interactive", false, false, {"Continue ?"}},
        {"unattended", true, false, {}},
        {"after a module update", false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VersionRun r(2, "1.05 2008-11-20", "1.06 2009-01-01");
        r.session.AutoMode = c.autoMode;
        r.run.AfterModuleUpdate = c.afterModuleUpdate;
        // The Yes is queued in each case, but only the interactive one may use it; a question in
        // the others would show in the list.
        r.op.answers = {true};
        EXPECT_EQ(VersionCheck(r.rc), StepEnd::Next);
        EXPECT_EQ(r.op.questions, c.questions);
        EXPECT_FALSE(r.LogHas("Comparing"));  // the versions differ: no compare
        // The same seen from the device: no block check was requested.
        EXPECT_TRUE(r.boot.Commands(opcode::kReadBlockCheck).empty());
    }
}

// Every version read is asked again after a resynchronisation, and given up
// after five requests.
TEST(VersionCheck, RepeatedReadsResynchroniseAndAreBounded) {
    const Bytes badCheck = Hex({0x12, 0x34, 0x12, 0x34});  // neither complement
    // A valid reply is two bytes followed by their complements: 12 XOR FF is ED and 34 XOR FF is
    // CB. The bad reply repeats the bytes instead.
    const Bytes goodCheck = Hex({0x12, 0x34, 0xED, 0xCB});
    struct Case {
        const char* name;
        ImageKind kind;
        const char* module;
        uint8_t failing;  // opcode whose replies are bad
        int bad;          // bad replies before good ones
        StepEnd end;
        // \xC4 stands between two attempts and is the resynchronisation. Five failures give five
        // requests with four of them in between, so none follows the last attempt. On the legacy
        // kind \x8A goes ahead of each request, repeats included.
        Bytes opcodes;  // the start of the command stream
        const char* giveUp;
    };
    const Case cases[] = {
        {"header, one wrong check byte", ImageKind::Kind28K, "106", 'W', 1, StepEnd::Closing,
         "W\xC4W", nullptr},
        {"header, never right", ImageKind::Kind28K, "106", 'W', 5, StepEnd::EndRun,
         "W\xC4W\xC4W\xC4W\xC4W", "No valid program header after 5 requests; giving up"},
        {"legacy text, one silence", ImageKind::Kind32K, "106", 'W', 1, StepEnd::Closing,
         "\x8AW\xC4\x8AW\x8AL", nullptr},
        {"legacy text, never", ImageKind::Kind32K, "106", 'W', 5, StepEnd::EndRun,
         "\x8AW\xC4\x8AW\xC4\x8AW\xC4\x8AW\xC4\x8AW",
         "No valid program text after 5 requests; giving up"},
        {"block check, one bad", ImageKind::Kind32K, "106", 'L', 1, StepEnd::Closing,
         "\x8AW\x8AL\xC4\x8AL", nullptr},
        {"block check, never", ImageKind::Kind32K, "106", 'L', 5, StepEnd::EndRun,
         "\x8AW\x8AL\xC4\x8AL\xC4\x8AL\xC4\x8AL\xC4\x8AL",
         "No valid block check after 5 requests; giving up"},
        {"module 1.05 reads no text", ImageKind::Kind32K, "105", 'L', 0, StepEnd::Closing, "\x8AL",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunFixture f(c.kind, 2);
        BootLoader boot(f.device, f.op.now, c.kind);
        // The Kind32K cases go the legacy way, a text and then a block check; the Kind28K cases
        // read a header.
        const bool legacy = c.kind == ImageKind::Kind32K;
        f.run.ModuleVersion = c.module;
        f.session.SessionResult = 4;
        f.package.ProgramVersion = Header(2, "1.05 2008-11-20");
        // The legacy text is all blanks and names no version, but it is still a valid reply, and
        // the check goes on to 'L'.
        boot.header = legacy ? Bytes(64, ' ') : HeaderType3(2, "1.05 2008-11-20");
        boot.legacyCheck = goodCheck;
        boot.Hold(f.package.ProgramImage);
        // Each read fails in its own way: a block check without complements, silence for the
        // legacy text, a header with one wrong check byte.
        const Bytes bad = c.failing == 'L' ? badCheck
                          : legacy         ? Bytes()
                                           : HeaderReply(boot.header, 1);
        // The bad replies are used up first. With one queued, the second request gets the good
        // reply; with five, the limit is reached before it.
        for (int i = 0; i < c.bad; ++i) boot.scripted[c.failing].push_back(bad);

        EXPECT_EQ(VersionCheck(f.rc), c.end);
        // Only the start is compared, because after a good read further commands follow. A run
        // that gives up must match the whole stream, as checked next.
        EXPECT_EQ(boot.Opcodes().substr(0, c.opcodes.size()), c.opcodes);
        if (c.giveUp) {
            EXPECT_EQ(boot.Opcodes(), c.opcodes);
            EXPECT_EQ(f.Log(), std::vector<std::string>{c.giveUp});
            // Giving up writes a single line and leaves the result as it was.
            EXPECT_EQ(f.session.SessionResult, 4);
        } else {
            EXPECT_TRUE(f.LogHas("Program version in hardware"));
        }
    }
}

// A legacy device identified by its block check alone (module below 1.06):
// the clock of the two programs decides the doubled timing, or a conflict.
TEST(VersionCheck, LegacyClockSetsTheTimingOrConflicts) {
    // The checksums are looked up in the table itself, so the test follows any change to it. The
    // first entry of each clock is enough.
    uint16_t check12 = 0, check24 = 0;
    for (const auto& row : config::LegacyVersionTable()) {
        // Must come before the next test, because 0xFFFF has the bit 0x8000 set as well and would
        // pass for a 24 MHz entry.
        if (row.versionCode == 0xFFFF) continue;
        if (row.versionCode & 0x8000) {
            if (!check24) check24 = row.checksum;
        } else if (!check12) {
            check12 = row.checksum;
        }
    }
    // 0 means that no entry was found, and the cases would have nothing to work with.
    ASSERT_TRUE(check12 && check24);
    struct Case {
        const char* name;
        uint16_t deviceCheck;
        uint8_t file24;
        bool doubleTiming;
        bool conflict;
    };
    // The names say file into device: "24 MHz into 12 MHz" is a 12 MHz device with a 24 MHz file.
    // The doubled timing is dropped only when both are 12 MHz; in the other three cases it stays
    // as it was.
    const Case cases[] = {
        {"12 MHz into 12 MHz", check12, 0, false, false},
        {"24 MHz into 24 MHz", check24, 1, true, false},
        {"24 MHz into 12 MHz", check12, 1, true, true},
        {"12 MHz into 24 MHz", check24, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunFixture f(ImageKind::Kind32K, 1);
        BootLoader boot(f.device, f.op.now, ImageKind::Kind32K);
        f.run.ModuleVersion = "105";
        f.linkState.DoubleTiming = true;  // as the handshake leaves it
        // A device version below 9.99 is no downgrade, which leaves the clocks to decide. The flag
        // on the next line is set to match, since the decision takes the clock from there.
        f.package.ProgramVersion = Legacy(c.file24 ? "9.99 24MHz" : "9.99 12MHz");
        f.package.File24MHz = c.file24;
        // High byte first, then the complements: 0x1234 would be sent as 12 34 ED CB.
        boot.legacyCheck = Hex({c.deviceCheck >> 8, c.deviceCheck & 0xFF,
                                (c.deviceCheck >> 8) ^ 0xFF, (c.deviceCheck & 0xFF) ^ 0xFF});
        VersionCheck(f.rc);
        // Module 1.05 is not asked for a text, so the block check is all there is to go by.
        EXPECT_EQ(boot.Commands('W').size(), 0u);
        // The expected identity comes from the same lookup with an empty text, so this checks that
        // VersionCheck used the reported number and stored both parts of the answer.
        const LegacyIdentity id = IdentifyLegacy(Bytes(), c.deviceCheck);
        EXPECT_EQ(f.run.DeviceVersion, id.record);
        EXPECT_EQ(f.run.Device24MHz, id.clock24MHz);
        EXPECT_EQ(f.linkState.DoubleTiming, c.doubleTiming);
        // The conflict line has an empty text and carries its message in the status, so a line
        // with an empty text is what to search for.
        EXPECT_EQ(f.LogHas(""), c.conflict);
        if (c.conflict) {
            EXPECT_EQ(f.Log().back(), "|Versions conflict !!!");
        }
    }
}

// Device 40 with an old ISP module gets the update program first; a missing
// update program ends the run before anything is written.
TEST(VersionCheck, ModuleUpdateSwitch) {
    // The update program is Kind32K while VersionRun loads a Kind28K one, so the image kind shows
    // which of the two is in the package.
    Bytes payload = FillerImage(ImageKind::Kind32K, 40);
    PlaceHeader(payload, ImageKind::Kind32K, HeaderType3(40, "1.09 2012-05-06"));
    const Bytes firmware = Header(40, "1.06 2010-01-01").text;
    const Bytes update = Header(40, "1.09 2012-05-06").text;
    struct Case {
        const char* name;
        // Both conditions are needed: code 41 with module 1.08 keeps its own firmware, and so does
        // code 40 with module 1.09.
        uint8_t code;
        const char* module;
        bool resource;
        StepEnd end;
        bool pending;
        std::vector<std::string> questions;
        const char* lastFileVersion;
    };
    const Case cases[] = {
        {"1.08, no update program", 40, "108", false, StepEnd::EndRun, false, {}, nullptr},
        {"1.08",
         40,
         "108",
         true,
         StepEnd::Next,
         true,
         {"ISP module should be updated.  Continue ?"},
         update.c_str()},
        {"old format",
         40,
         "000",
         true,
         StepEnd::Next,
         true,
         {"ISP module should be updated.  Continue ?"},
         update.c_str()},
        {"1.09", 40, "109", true, StepEnd::Next, false, {"Continue ?"}, firmware.c_str()},
        {"another module of the family",
         41,
         "108",
         true,
         StepEnd::Next,
         false,
         {"Continue ?"},
         firmware.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The registered resource outlives a case, so it is removed first; otherwise the case
        // without an update program could find one.
        UnregisterResource("CELLIOS");
        if (c.resource) RegisterResource("CELLIOS", ResourceForm(payload));
        VersionRun r(c.code, "1.05 2008-11-20", "1.06 2010-01-01");
        r.run.ModuleVersion = c.module;
        r.op.answers = {true};
        EXPECT_EQ(VersionCheck(r.rc), c.end);
        EXPECT_EQ(r.run.ModuleUpdatePending, c.pending);
        EXPECT_EQ(r.op.questions, c.questions);
        // The update program takes over the image, but the chosen program number stays, so the
        // firmware can be loaded again by it.
        EXPECT_EQ(r.package.ProgramIndex, 1);
        // The window shows the update program from its load on.
        const bool updateLoaded = c.code == 40 && std::string(c.module) < "109";
        EXPECT_EQ(r.window.programsShown, updateLoaded ? 1 : 0);
        // The file version is logged once for the firmware and, after a switch, once more for the
        // update program, so the last line tells which program is loaded now.
        std::vector<std::string> fileLines;
        for (const auto& line : r.op.log)
            if (line.text == "Program version in file") fileLines.push_back(line.status);
        if (c.end == StepEnd::EndRun) {
            EXPECT_EQ(r.Log().back(), "ISP module update program is missing or damaged");
            EXPECT_TRUE(r.boot.Commands(opcode::kReadBlockCheck).empty());
            EXPECT_TRUE(r.boot.Commands(opcode::kErase).empty());
            EXPECT_TRUE(r.boot.Commands(opcode::kWriteBlock).empty());
            continue;
        }
        // An ASSERT, because back() needs at least one line.
        ASSERT_FALSE(fileLines.empty());
        EXPECT_EQ(fileLines.size(), c.pending ? 2u : 1u);
        EXPECT_EQ(fileLines.back(), c.lastFileVersion);
        if (c.pending) {
            EXPECT_EQ(r.package.ImageKind, ImageKind::Kind32K);
            // Byte for byte the payload that was registered, so the way through the resource form
            // loses nothing.
            EXPECT_EQ(Bytes(r.package.ProgramImage.begin(), r.package.ProgramImage.begin() + 32768),
                      payload);
        }
    }
    UnregisterResource("CELLIOS");
}

// An update program whose header names no device asks for the device; a
// cancelled choice (always, unattended) says so, ends the run with the result
// it had (4) and writes nothing.
TEST(VersionCheck, ModuleUpdateDeviceChoiceCancelled) {
    // The type 2 header holds the version and date but no device code, unlike the type 3 header of
    // the update program in the test before.
    Bytes payload = FillerImage(ImageKind::Kind32K, 40);
    PlaceHeader(payload, ImageKind::Kind32K, HeaderType2("1.09 2012-05-06"));
    RegisterResource("CELLIOS", ResourceForm(payload));
    VersionRun r(40, "1.05 2008-11-20", "1.06 2010-01-01");
    r.run.ModuleVersion = "108";
    r.op.choiceAnswers = {ScriptedOperator::Cancel()};
    EXPECT_EQ(VersionCheck(r.rc), StepEnd::EndRun);
    // Asked once: a cancelled choice is final and is not offered again.
    EXPECT_EQ(r.op.choices.size(), 1u);
    EXPECT_EQ(r.Log().back(), "Device choice for the ISP module update program cancelled");
    // The update program itself was found and is intact, so the message about a missing one must
    // not appear.
    EXPECT_FALSE(r.LogHas("ISP module update program is missing or damaged"));
    EXPECT_EQ(r.rc.report.reason, "module update device choice cancelled");
    // The result is the 4 that VersionRun set, and no update is left pending for a later run to
    // pick up.
    EXPECT_EQ(r.session.SessionResult, 4);
    EXPECT_FALSE(r.run.ModuleUpdatePending);
    EXPECT_TRUE(r.boot.Commands(opcode::kErase).empty());
    EXPECT_TRUE(r.boot.Commands(opcode::kWriteBlock).empty());
    // The checks above are EXPECTs and do not end the test, so the resource is removed for later
    // tests even after a failed check.
    UnregisterResource("CELLIOS");
}

}  // namespace
}  // namespace isp::test
