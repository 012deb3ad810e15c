// The handshake and the speed raise against a scripted boot loader: what goes
// on the line, at which speed, what the log shows and how far the run got.
#include "run/handshake.h"

#include "boot_loader.h"
#include "config/settings.h"
#include "run/run_steps.h"
#include "run_fixture.h"

namespace isp::test {
namespace {

// A device of the given kind and code whose boot loader answers; the entry
// has left its line in the log, as ISP-mode entry does.
struct HandshakeRun : RunFixture {
    // Built after the RunFixture base, so the device and the operator's clock it is handed already
    // exist.
    BootLoader boot;

    // The entry's log line is added here because Handshake completes a line that is already there:
    // the tests read the acknowledge as the status of the first log line. The option registers 05
    // AE 82 are a reply that Kind28K accepts, so a test of that kind passes the register check
    // unless it scripts another reply.
    HandshakeRun(ImageKind kind, uint8_t code)
        : RunFixture(kind, code), boot(device, op.now, kind) {
        boot.options = Hex({0x05, 0xAE, 0x82});
        op.AddLine("Starting ISP mode");
    }
};

// The same table drives the bare text check and the whole step, so the two cannot disagree. The
// rows show that the accepted wording depends on the kind: "ISP ready" passes for Kind32K and is
// refused for Kind56K and Kind512K. Length matters too, since one trailing blank spoils the reply
// of Kind120K and Kind32K.
TEST(Handshake, ReadyTextDecidesWhetherTheProgramFits) {
    struct Case {
        ImageKind kind;
        const char* reply;
        bool accepted;
    };
    const Case cases[] = {
        {ImageKind::Kind512K, "ISP-Ready", true},
        {ImageKind::Kind512K, "xISP-Ready", true},  // ten characters, "SP-Ready" inside
        {ImageKind::Kind512K, "ISP ready", false},
        {ImageKind::Kind25408, "ISP-Ready", true},
        {ImageKind::Kind120K, "ISP-Ready ", false},
        {ImageKind::Kind28K, "ISP READY", true},
        {ImageKind::Kind56K, "ISP ready", false},
        {ImageKind::Kind137351, "ISP READY", true},
        {ImageKind::Kind32K, "ISP ready", true},
        {ImageKind::Kind32K, "ISP ready ", false},
        {ImageKind::Kind64K, "ISP-Ready", false},
        {ImageKind::Kind64K, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " \"" + c.reply + "\"");
        EXPECT_EQ(ReadyAccepted(c.kind, c.reply), c.accepted);

        HandshakeRun r(c.kind, 2);
        r.session.FullAuto = true;
        r.boot.ready = c.reply;
        // A refusal ends the run with result 3, asks the window to quit and leaves the start line
        // without a status. An accepted device gives result 4, which later failures in the
        // handshake no longer change.
        EXPECT_EQ(Handshake(r.rc), c.accepted ? StepEnd::Next : StepEnd::EndRun);
        EXPECT_EQ(r.session.SessionResult, c.accepted ? 4 : 3);
        EXPECT_EQ(r.window.quitRequested, !c.accepted);
        EXPECT_EQ(r.Log().front(), c.accepted ? "Starting ISP mode|ok" : "Starting ISP mode");
        // A refused device gets no command at all.
        if (!c.accepted) {
            EXPECT_TRUE(r.boot.seen.empty());
        }
        // The start text is 14 characters plus CR and LF, hence 16. It goes out before the reply
        // is judged, so it is expected for refused devices as well.
        EXPECT_EQ(r.device.Written().substr(0, 16), "Start ISP mode\r\n");
    }
}

// Codes 14, 15 and 20 get the card address behind "ok". Addresses 0 and 255 are printed like
// others, so neither end of the byte range may be taken to mean "no address". The row for code 16
// has RestartMode set and expects a plain "ok" despite its address 7; codes 59, 60 and 2 get the
// plain form without a restart.
TEST(Handshake, AcknowledgeNamesTheCardAddressOfBusCards) {
    struct Case {
        uint8_t code;
        uint8_t address;
        bool restart;
        const char* status;
    };
    const Case cases[] = {
        {14, 3, false, "ok #3"}, {15, 0, false, "ok #0"}, {20, 255, false, "ok #255"},
        {16, 7, true, "ok"},     {59, 3, false, "ok"},    {60, 3, false, "ok"},
        {2, 3, false, "ok"},
    };
    for (const Case& c : cases) {
        // The cast makes the trace show a number; a uint8_t would be streamed as a character.
        SCOPED_TRACE(int(c.code));
        HandshakeRun r(ImageKind::Kind28K, c.code);
        r.run.ActiveCardAddress = c.address;
        r.run.RestartMode = c.restart;
        EXPECT_EQ(Handshake(r.rc), StepEnd::Next);
        EXPECT_EQ(r.Log().front(), std::string("Starting ISP mode|") + c.status);
    }
}

// A usable reply gives three characters, shown as the first, a dot and the other two: "106"
// becomes "1.06". A reply in another form gives "000" and "unknown", and the run still goes on.
// The raw characters stay in ModuleVersion; just the shown text has '?' in place of what is not a
// digit.
TEST(Handshake, ModuleVersionFormats) {
    struct Case {
        const char* name;
        Bytes reply;
        const char* module;
        const char* status;
        std::size_t keyCommands;
    };
    // The expected key counts agree with a bytewise comparison against "103": "102", "000" and
    // "10\x1b" lie below it and get no key, while "1A6" and the one starting with 0x9B lie above
    // it and get both commands. The literal with 0x9B is split because a hex escape swallows the
    // hex digits that follow, so "\x9b06" would be read as a single escape.
    const Case cases[] = {
        {"v1.06 with its sum", VersionReply("106"), "106", "1.06", 2},
        {"v1.03 with its sum", VersionReply("103"), "103", "1.03", 2},
        {"v1.02 with its sum", VersionReply("102"), "102", "1.02", 0},
        {"old format 103 and 0x94", Bytes("103\x94"), "000", "unknown", 0},
        {"only a dash", "-", "000", "unknown", 0},
        // Bytes that are not digits, an escape among them, are shown as '?'.
        {"an escape for a digit", VersionReply("10\x1b"), "10\x1b", "1.0?", 0},
        {"a C1 control for a digit",
         VersionReply("\x9b"
                      "06"),
         "\x9b"
         "06",
         "?.06", 2},
        {"a letter for a digit", VersionReply("1A6"), "1A6", "1.?6", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandshakeRun r(ImageKind::Kind32K, 1);
        r.boot.version = c.reply;
        EXPECT_EQ(Handshake(r.rc), StepEnd::Next);
        EXPECT_EQ(r.run.ModuleVersion, c.module);
        EXPECT_EQ(r.Log().back(), std::string("ISP module version|") + c.status);
        EXPECT_EQ(r.rc.report.moduleVersion, c.status);
        // The two counts are added, so 2 stands for one first and one second key command.
        EXPECT_EQ(
            r.boot.Commands(opcode::kKeyFirst).size() + r.boot.Commands(opcode::kKeySecond).size(),
            c.keyCommands);
        // An unreadable version is not asked for again, unlike a version whose check byte is
        // wrong, which the next test covers.
        EXPECT_EQ(r.boot.Commands(opcode::kModuleVersion).size(), 1u);
        EXPECT_TRUE(r.linkState.DoubleTiming);
        EXPECT_EQ(r.session.SessionResult, 4);
    }
}

TEST(Handshake, WrongVersionCheckByteIsAskedAgainThenEndsTheRun) {
    struct Case {
        int wrong;  // replies with a wrong check byte before good ones
        StepEnd end;
        Bytes opcodes;
    };
    // The digits stay those of a good 1.06 reply and just the last byte is raised by one, so
    // nothing but the check can reject it.
    Bytes wrong = VersionReply("106");
    wrong.back() = static_cast<char>(wrong.back() + 1);
    const Case cases[] = {
        {2, StepEnd::Next, "\xC4Y\xC4Y\xC4Y"},
        {3, StepEnd::EndRun, "\xC4Y\xC4Y\xC4Y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wrong);
        HandshakeRun r(ImageKind::Kind32K, 1);
        // The good reply differs from the wrong one, so the status 1.02 proves which of them was
        // used. Version 1.02 also gets no key commands, which keeps the expected stream down to
        // resynchronisations and version requests.
        r.boot.version = VersionReply("102");
        // Scripted replies are used up before the standing one. With two wrong replies the third
        // request gets the good version; with three, the third request fails as well and the run
        // ends without a fourth.
        r.boot.scripted['Y'].assign(c.wrong, wrong);
        EXPECT_EQ(Handshake(r.rc), c.end);
        EXPECT_EQ(r.boot.Opcodes(), c.opcodes);
        EXPECT_EQ(r.session.SessionResult, 4);
        EXPECT_EQ(r.Log().back(),
                  c.end == StepEnd::Next ? "ISP module version|1.02" : "ISP module version");
    }
}

// The first key command is the opcode, seven random bytes and an eighth byte chosen so that the
// eight add up to the kind's constant modulo 256. The second command carries the complements of
// the same eight bytes.
TEST(Handshake, KeyCommandSumsToTheKindsConstant) {
    const auto& settings = config::Settings();
    struct Case {
        ImageKind kind;
        uint8_t constant;
    };
    const Case cases[] = {{ImageKind::Kind32K, settings.keyConstantKind32K},
                          {ImageKind::Kind64K, settings.keyConstantKind64K}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        HandshakeRun r(c.kind, 1);
        // These seven add up to 1421, which is 141 modulo 256, so the eighth byte has to be the
        // constant minus 141, again modulo 256. The sum overflows a byte several times, which
        // checks that the wrapping is right.
        r.op.randoms = {200, 201, 202, 203, 204, 205, 206};
        EXPECT_EQ(Handshake(r.rc), StepEnd::Next);
        const auto first = r.boot.Commands(opcode::kKeyFirst);
        const auto second = r.boot.Commands(opcode::kKeySecond);
        // The counts and lengths are asserted, not just expected, because the lines below index
        // into both commands.
        ASSERT_EQ(first.size(), 1u);
        ASSERT_EQ(second.size(), 1u);
        ASSERT_EQ(first[0].size(), 9u);
        ASSERT_EQ(second[0].size(), 9u);
        EXPECT_EQ(first[0].substr(1, 7), Hex({200, 201, 202, 203, 204, 205, 206}));
        uint8_t sum = 0;
        // Index 0 is the opcode and belongs neither to the sum nor to the complement. The first
        // random byte, 200 or 0xC8, must come back as 0x37 in the second command.
        for (std::size_t i = 1; i <= 8; ++i) {
            sum = static_cast<uint8_t>(sum + ByteAt(first[0], i));
            EXPECT_EQ(ByteAt(second[0], i), ByteAt(first[0], i) ^ 0xFF);
        }
        EXPECT_EQ(sum, c.constant);
        // The key goes between the version reply and the version's status.
        EXPECT_EQ(r.boot.Opcodes(), "\xC4Y(T");
        EXPECT_EQ(r.Log().back(), "ISP module version|1.06");
    }
}

// The register read follows two preparing commands, "8" and "6". After silence just the
// resynchronisation and the read are repeated, not the preparation, and the third silent read ends
// the run. Values that arrive but are wrong end it at once and are shown in the status, as in
// "(0x05, 0xAE, 0x80)  ?".
TEST(Handshake, OptionRegistersOf28KAnd56K) {
    struct Case {
        const char* name;
        ImageKind kind;
        std::vector<Bytes> replies;
        StepEnd end;
        const char* status;
        Bytes opcodes;
    };
    const Case cases[] = {
        {"05 A6 82",
         ImageKind::Kind56K,
         {Hex({0x05, 0xA6, 0x82})},
         StepEnd::Next,
         "ok",
         "\xC4Y86"
         "5"},
        {"05 AE 82",
         ImageKind::Kind28K,
         {Hex({0x05, 0xAE, 0x82})},
         StepEnd::Next,
         "ok",
         "\xC4Y86"
         "5"},
        {"05 AE 80",
         ImageKind::Kind56K,
         {Hex({0x05, 0xAE, 0x80})},
         StepEnd::EndRun,
         "(0x05, 0xAE, 0x80)  ?",
         "\xC4Y86"
         "5"},
        {"silent once",
         ImageKind::Kind28K,
         {Bytes(), Hex({0x05, 0xAE, 0x82})},
         StepEnd::Next,
         "ok",
         "\xC4Y86"
         "5\xC4"
         "5"},
        {"silent three times",
         ImageKind::Kind28K,
         {Bytes(), Bytes(), Bytes()},
         StepEnd::EndRun,
         "",
         "\xC4Y86"
         "5\xC4"
         "5\xC4"
         "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandshakeRun r(c.kind, 2);
        // An empty entry stands for a device that does not answer that request. The rows script as
        // many replies as the step is expected to read.
        r.boot.scripted[opcode::kReadOptions].assign(c.replies.begin(), c.replies.end());
        EXPECT_EQ(Handshake(r.rc), c.end);
        EXPECT_EQ(r.boot.Opcodes(), c.opcodes);
        EXPECT_EQ(r.boot.Commands('8').front(), "8V");
        EXPECT_EQ(r.boot.Commands('6').front(), "6\xAE");
        // A log line without a status has no bar, so the silent case expects the bare text.
        EXPECT_EQ(r.Log().back(),
                  std::string("Option registers") + (*c.status ? std::string("|") + c.status : ""));
        EXPECT_EQ(r.session.SessionResult, 4);
        // Values read but wrong leave no budget for a "?"; a silent device does.
        if (c.end == StepEnd::EndRun) {
            EXPECT_EQ(r.linkState.WaitBudget == 0, *c.status != '\0');
        }
    }
}

// These two codes change speed between the acknowledge and the version request, unless the window
// is in slow mode. The divisor divides 115200: 18 gives 6400 and 6 gives 19200, the speeds named
// in the log lines.
TEST(Handshake, FixedSpeedChangeOfCodes21And49) {
    struct Case {
        uint8_t code;
        bool slow;
        const char* line;
        Bytes command;
        std::vector<uint16_t> divisors;
    };
    const Case cases[] = {
        {21, false, "Setting up RS 6400 bps", Hex({0x3A, 0x00, 0x4E}), {18}},
        {49, false, "Setting up RS 19200 bps", Hex({0x3A, 0x00, 0x1A}), {6}},
        {21, true, nullptr, Bytes(), {}},
        {49, true, nullptr, Bytes(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code) * 10 + c.slow);
        HandshakeRun r(ImageKind::Kind28K, c.code);
        r.window.slow = c.slow;
        EXPECT_EQ(Handshake(r.rc), StepEnd::Next);
        EXPECT_EQ(r.device.initDivisors, c.divisors);
        const auto sent = r.boot.Commands(':');
        if (c.line) {
            // Index 1 is the line right after the start line, which fixes the place of the speed
            // change. In slow mode the version line moves up to that place.
            EXPECT_EQ(r.Log()[1], std::string(c.line) + "|ok");
            EXPECT_EQ(sent, std::vector<Bytes>{c.command});
            // The version is asked at the new speed.
            EXPECT_EQ(r.boot.seen.back().baud, 115200u / c.divisors[0]);
        } else {
            EXPECT_EQ(r.Log()[1], "ISP module version|1.06");
            EXPECT_TRUE(sent.empty());
        }
    }
}

// The speed raise on its own, as the version check calls it.
TEST(RaiseSpeed, TargetsAndWhenNothingIsRaised) {
    // A raise needs a target for the code, a module version high enough (1.06 raises, 1.05 and
    // unknown do not), no slow mode and a speed word other than the target. For code 1 the target
    // word 0xFFF6 goes out low byte first, as F6 FF, and the port is set to divisor 3, which is
    // 38400.
    struct Case {
        const char* name;
        uint8_t code;
        const char* module;
        bool slow;
        uint16_t speedWord;
        Bytes command;  // empty: no raise
        uint16_t divisor;
    };
    const Case cases[] = {
        {"keypad 1", 1, "106", false, 0, Hex({':', 0xF6, 0xFF}), 3},
        {"panel 2", 2, "106", false, 0, Hex({':', 0xF3, 0xFF}), 2},
        {"line module 11", 11, "110", false, 0, Hex({':', 0xF3, 0xFF}), 2},
        {"panel board 45", 45, "106", false, 0, Hex({':', 0xF3, 0xFF}), 2},
        {"keypad 7", 7, "106", false, 0, Hex({':', 0xD9, 0xFF}), 12},
        {"GSM 27", 27, "106", false, 0, Hex({':', 0x0F, 0xDD}), 2},
        {"GSM 61", 61, "106", false, 0xFFF6, Hex({':', 0x0F, 0xDD}), 2},
        {"no target for 5", 5, "106", false, 0, Bytes(), 0},
        {"no target for 38", 38, "106", false, 0, Bytes(), 0},
        {"speed word already the target", 1, "106", false, 0xFFF6, Bytes(), 0},
        {"slow mode", 1, "106", true, 0, Bytes(), 0},
        {"module 1.05", 1, "105", false, 0, Bytes(), 0},
        {"module unknown", 27, "000", false, 0, Bytes(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandshakeRun r(ImageKind::Kind32K, c.code);
        // RaiseSpeed is called without the handshake that would have read the version, so the test
        // supplies it.
        r.run.ModuleVersion = c.module;
        r.run.SpeedWord = c.speedWord;
        r.window.slow = c.slow;
        EXPECT_EQ(RaiseSpeed(r.rc), StepEnd::Next);
        // Where nothing is to be raised the step still returns Next and must leave no log line, no
        // command and no change of the port.
        if (c.command.empty()) {
            EXPECT_FALSE(r.LogHas("Increase RS speed"));
            EXPECT_TRUE(r.boot.seen.empty());
            EXPECT_TRUE(r.device.initDivisors.empty());
            continue;
        }
        EXPECT_EQ(r.Log().back(), "Increase RS speed|ok");
        EXPECT_EQ(r.boot.Commands(':'), std::vector<Bytes>{c.command});
        // The braces build a list holding the one divisor; parentheses would build that many zero
        // elements.
        EXPECT_EQ(r.device.initDivisors, std::vector<uint16_t>{c.divisor});
        EXPECT_EQ(r.run.SpeedWord, c.speedWord);  // the raise does not keep its word
    }
}

// The port normally changes after the acknowledge. After two lost replies it changes before the
// third attempt as well, in case the device switched and just its answer was lost. With two lost
// replies the commands go out at 115200, 115200 and 38400, and divisor 3 is set twice: before the
// third attempt and after its acknowledge. With four lost the second setting is missing, and the
// run ends.
TEST(RaiseSpeed, LostAcknowledgeAndTheNewSpeedFromTheThirdAttempt) {
    struct Case {
        int lost;
        StepEnd end;
        std::vector<uint32_t> bauds;  // the speed each ":" went out at
        std::vector<uint16_t> divisors;
    };
    const Case cases[] = {
        {1, StepEnd::Next, {115200, 115200}, {3}},
        {2, StepEnd::Next, {115200, 115200, 38400}, {3, 3}},
        {3, StepEnd::Next, {115200, 115200, 38400, 38400}, {3, 3}},
        {4, StepEnd::EndRun, {115200, 115200, 38400, 38400}, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lost);
        HandshakeRun r(ImageKind::Kind32K, 1);
        r.run.ModuleVersion = "106";
        r.boot.scripted[':'].assign(c.lost, Bytes());
        EXPECT_EQ(RaiseSpeed(r.rc), c.end);
        std::vector<uint32_t> bauds;
        Bytes opcodes;
        for (const auto& s : r.boot.seen) {
            // Opcodes are gathered for the whole stream, but speeds just for the ":" commands,
            // since the resynchronisations between them are recorded too.
            opcodes += s.command[0];
            if (s.command[0] == ':') bauds.push_back(s.baud);
        }
        EXPECT_EQ(bauds, c.bauds);
        // A resynchronisation before every repeat.
        Bytes expected = ":";
        for (std::size_t i = 1; i < c.bauds.size(); ++i) expected += "\xC4:";
        EXPECT_EQ(opcodes, expected);
        EXPECT_EQ(r.device.initDivisors, c.divisors);
        EXPECT_EQ(r.Log().back(),
                  c.end == StepEnd::Next ? "Increase RS speed|ok" : "Increase RS speed");
    }
}

}  // namespace
}  // namespace isp::test
