// The end of a run (restart, success line, default restore, final result),
// whole runs from the program load to the end against a boot loader, and the
// operator an unattended run sees.
#include "boot_loader.h"
#include "package/block_signature.h"
#include "package_file.h"
#include "run/run_steps.h"
#include "run_fixture.h"
#include "shell/unattended_operator.h"

namespace isp::test {
namespace {

// A run at its closing steps, after a written program unless told otherwise.
// The device's boot loader acknowledges the restart; a GSM module's firmware
// then answers the default-restore texts at its own line speed, a moment
// after they were sent.
struct ClosingRun : RunFixture {
    BootLoader boot;
    uint32_t firmwareBaud = 19200;  // 0: the firmware never answers
    Bytes foundReply = "$8295\r\n";
    Bytes restoreReply = "$8F00\r\n";  // empty: the restore is never confirmed
    Bytes pending;

    // The lambdas installed here capture this, so a ClosingRun must stay where it was built: a
    // copy or move would leave them pointing at the old object.
    ClosingRun(uint8_t code, const VersionRecord& version)
        : RunFixture(ImageKind::Kind64K, code), boot(device, op.now, ImageKind::Kind64K) {
        package.ProgramVersion = version;
        // Starts from 4 so that a test can tell a finished run, which raises it to 6, from one
        // that broke off and left it alone.
        session.SessionResult = 4;
        rc.ProgrammingBegun = true;
        // The current responder is copied before it is replaced. The new one passes each exchange
        // on to the copy; calling device.responder there instead would call itself without end.
        auto bootLoader = device.responder;
        device.responder = [this, bootLoader](const ScriptedDevice::Exchange& e) {
            if (!e.isCommand) FirmwareHears(e.written);
            return bootLoader(e);
        };
        // The firmware's reply waits in pending until the next pump and is then fed once. It
        // therefore arrives while the run is waiting, not from inside the write that caused it.
        op.onPump = [this] {
            if (pending.empty()) return;
            device.Feed(pending);
            pending.clear();
        };
    }

    // The first text is answered only when the port's speed equals firmwareBaud, so 0 matches no
    // speed and keeps the firmware silent. The second text is answered at any speed, because the
    // run sends it only once the first has been answered.
    void FirmwareHears(const Bytes& text) {
        if (text == "$029D\r\n" && device.baud == firmwareBaud) pending = foundReply;
        if (text == "$0FFF009D\r\n") pending = restoreReply;
    }
    // Compares whole writes: a text sent in two pieces, or together with other bytes, would not be
    // counted.
    int Sent(const Bytes& text) const {
        int n = 0;
        for (const Bytes& w : device.writes) n += w == text;
        return n;
    }
};

// Builds a header version for device code 27. For "1.09" the text is 4 + 12 = 16 characters and is
// then filled with blanks to 48. A text longer than 48 would be cut by the resize.
VersionRecord Gsm(const char* version) {
    Bytes text = Bytes(version) + " 2012-01-01 ";
    text.resize(48, ' ');
    return {27, VersionRecord::kHeader, text};
}

const VersionRecord kUnknown{0, VersionRecord::kUnknown, "unknown"};

// The operator has no answers queued and the run is interactive, so each row shows only whether
// the question is put, not what a Yes would lead to.
TEST(ClosingSteps, TheDefaultRestoreQuestionFollowsTheVersion) {
    struct Case {
        const char* name;
        uint8_t code;
        VersionRecord version;
        bool asked;
    };
    // The rows pin both sides of the version rule: 1.09 is asked and 1.08 is not, yet 3.05 is not
    // asked either, so a plain "1.09 or later" test would fail here. An unknown version counts as
    // one to ask about.
    const Case cases[] = {
        {"1.09", 27, Gsm("1.09"), true},
        {"1.08", 27, Gsm("1.08"), false},
        {"2.10", 27, Gsm("2.10"), true},
        {"3.05", 27, Gsm("3.05"), false},
        {"unknown", 27, kUnknown, true},
        {"legacy 1.09", 12, {0, VersionRecord::kLegacy, "1.09 12MHz"}, true},
        {"code 38 without a device row", 38, Gsm("1.09"), true},
        {"a panel is no GSM module", 2, Gsm("1.09"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClosingRun r(c.code, c.version);
        EXPECT_EQ(ClosingSteps(r.rc), StepEnd::EndRun);
        EXPECT_EQ(r.Log(),
                  (std::vector<std::string>{"Restarting|ok", "|program successfully updated"}));
        EXPECT_EQ(r.op.questions, c.asked ? std::vector<std::string>{"Restore default settings ?"}
                                          : std::vector<std::string>{});
        EXPECT_EQ(r.window.events, c.asked ? std::vector<std::string>{"ShowTaskbarWindow"}
                                           : std::vector<std::string>{});
        // Comparing the whole list also proves that the restart went out exactly once, as a single
        // byte.
        EXPECT_EQ(r.boot.Commands(opcode::kRestart), std::vector<Bytes>{Hex({0xF4})});
        EXPECT_EQ(r.Sent("$029D\r\n"), 0);  // the operator said No
        EXPECT_EQ(r.session.SessionResult, 6);
        EXPECT_FALSE(r.session.QuitWhenDone);
    }
}

TEST(ClosingSteps, DefaultRestoreByModeAndAnswer) {
    struct Case {
        const char* name;
        bool autoMode, restoreDefaults, yes;
        bool asked, restored;
    };
    // The question needs an interactive run with no earlier Yes. Restoring needs either a Yes now
    // or RestoreDefaults already set, so the third row restores without asking and AUTO does
    // neither.
    const Case cases[] = {
        {"interactive, No", false, false, false, true, false},
        {"interactive, Yes", false, false, true, true, true},
        {"interactive after an earlier Yes", false, true, false, false, true},
        {"AUTO", true, false, false, false, false},
        {"AUTODEFAULT", true, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClosingRun r(27, Gsm("1.09"));
        r.session.AutoMode = c.autoMode;
        r.session.RestoreDefaults = c.restoreDefaults;
        // The answer is queued even in rows that must not ask; the count of questions below shows
        // whether it was used.
        r.op.answers = {c.yes};
        EXPECT_EQ(ClosingSteps(r.rc), StepEnd::EndRun);
        EXPECT_EQ(r.op.questions.size(), c.asked ? 1u : 0u);
        std::vector<std::string> log = {"Restarting|ok", "|program successfully updated"};
        if (c.restored) log.push_back("Restoring default settings|ok");
        EXPECT_EQ(r.Log(), log);
        EXPECT_EQ(r.Sent("$0FFF009D\r\n"), c.restored ? 1 : 0);
        EXPECT_EQ(r.session.RestoreDefaults, c.restored);  // a Yes stays for later runs
        EXPECT_EQ(r.session.QuitWhenDone, c.autoMode);
        EXPECT_EQ(r.session.SessionResult, 6);
        EXPECT_EQ(r.linkState.WaitBudget, 0u);
        if (c.restored) {
            EXPECT_FALSE(r.device.open);
        }
    }
}

// Calls the restore directly, without the restart before it. The expected divisors are 115200
// divided by the speed: 6 for 19,200, 12 for 9,600 and 24 for 4,800.
TEST(DefaultRestore, FindsTheModuleAtItsSpeedAndReadsFromTheLastDollar) {
    struct Case {
        const char* name;
        uint32_t firmwareBaud;
        Bytes found;
        Bytes restored;
        std::vector<uint16_t> divisors;
        int restoreTexts;
        bool result;
    };
    // A full search that finds nothing: the three speeds in turn, three rounds over.
    const std::vector<uint16_t> nine = {6, 12, 24, 6, 12, 24, 6, 12, 24};
    // In the noise row "$12$8295" must be read from its second dollar; reading from the first
    // would miss the reply. "$8F12" is accepted like "$8F00", while "$8E00" is refused. Once the
    // module is found, an unconfirmed restore is sent three times at that same speed, without a
    // new search.
    const Case cases[] = {
        {"19,200", 19200, "$8295\r\n", "$8F00\r\n", {6}, 1, true},
        {"9,600", 9600, "$8295\r\n", "$8F00\r\n", {6, 12}, 1, true},
        {"4,800 on the third try", 4800, "$8295\r\n", "$8F00\r\n", {6, 12, 24}, 1, true},
        {"noise before the reply", 19200, "\x13#ab$12$8295\r\n", "xy$8F12\r\n", {6}, 1, true},
        {"another reply", 19200, "$8296\r\n", "$8F00\r\n", nine, 0, false},
        {"never answers", 0, "$8295\r\n", "$8F00\r\n", nine, 0, false},
        {"restore never confirmed", 9600, "$8295\r\n", "", {6, 12}, 3, false},
        {"restore refused", 9600, "$8295\r\n", "$8E00\r\n", {6, 12}, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClosingRun r(27, Gsm("1.09"));
        r.firmwareBaud = c.firmwareBaud;
        r.foundReply = c.found;
        r.restoreReply = c.restored;
        EXPECT_EQ(RestoreDefaultSettings(r.rc), c.result);
        EXPECT_EQ(r.device.initDivisors, c.divisors);
        // One search text goes out for each time the port is set to a speed.
        EXPECT_EQ(r.Sent("$029D\r\n"), static_cast<int>(c.divisors.size()));
        EXPECT_EQ(r.Sent("$0FFF009D\r\n"), c.restoreTexts);
        EXPECT_FALSE(r.device.open);  // closed in every case
        EXPECT_FALSE(r.linkState.AbortFlag);
    }
}

TEST(ClosingSteps, ResultAndWhatFollows) {
    struct Case {
        const char* name;
        bool programmed, updatePending;
        int resultBefore;
        bool restartAcknowledged;
        StepEnd end;
        int resultAfter;
        std::vector<std::string> log;
    };
    // An acknowledged restart turns 4 into 6 even when nothing was programmed, but the success
    // line appears only after programming. A 5 stays 5. A pending module update starts over and
    // keeps 4, and a restart without acknowledge changes no result.
    const Case cases[] = {
        {"not programmed", false, false, 4, true, StepEnd::EndRun, 6, {"Restarting|ok"}},
        {"the same program", false, false, 5, true, StepEnd::EndRun, 5, {"Restarting|ok"}},
        {"programmed",
         true,
         false,
         4,
         true,
         StepEnd::EndRun,
         6,
         {"Restarting|ok", "|program successfully updated"}},
        {"ISP module updated", true, true, 4, true, StepEnd::StartOver, 4, {"Restarting|ok"}},
        {"restart not acknowledged", true, false, 4, false, StepEnd::EndRun, 4, {"Restarting"}},
        {"restart not acknowledged, same",
         false,
         false,
         5,
         false,
         StepEnd::EndRun,
         5,
         {"Restarting"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Device code 2 is no GSM module, so the restore question cannot mix with the questions
        // checked below.
        ClosingRun r(2, Gsm("1.09"));
        r.session.AutoMode = true;
        r.session.SessionResult = c.resultBefore;
        r.rc.ProgrammingBegun = c.programmed;
        r.run.ModuleUpdatePending = c.updatePending;
        // Four empty replies are queued for the restart command, so that its repeats also go
        // unanswered before the run asks the operator.
        if (!c.restartAcknowledged) r.boot.scripted[opcode::kRestart].assign(4, Bytes());
        EXPECT_EQ(ClosingSteps(r.rc), c.end);
        EXPECT_EQ(r.session.SessionResult, c.resultAfter);
        EXPECT_EQ(r.Log(), c.log);
        EXPECT_EQ(r.run.AfterModuleUpdate, c.updatePending);
        // Only a run that reached the end lets an unattended Program command quit.
        EXPECT_EQ(r.session.QuitWhenDone, c.end == StepEnd::EndRun && c.restartAcknowledged);
        // The question is seen here despite AutoMode because the fixture's context holds the
        // scripted operator directly, with no UnattendedOperator around it.
        EXPECT_EQ(r.op.questions, c.restartAcknowledged
                                      ? std::vector<std::string>{}
                                      : std::vector<std::string>{"Error - try again ?"});
    }
}

// Whole runs of a monitoring station (device 64, already in its boot loader)
// with a Kind137351 program, unattended.
struct WholeRun : RunFixture {
    // Members are built in this order: file is made from program, so program must stay declared
    // before it.
    Bytes program;
    PackageFile file;
    BootLoader boot;

    explicit WholeRun(const Bytes& p)
        : RunFixture(ImageKind::Kind137351, 64),
          program(p),
          file({program}),
          boot(device, op.now, ImageKind::Kind137351) {
        env.executablePath = file.Path();
        session.AutoMode = true;
        // Replaces the 3 that RunFixture sets, so that a result of 3 in a test must come from the
        // run itself.
        session.SessionResult = 0;
        // The device reports the program's own option bytes, so the run finds nothing to unprotect
        // and needs no restart for it.
        boot.options = OptionBytesReply(0xAA, Options());
        boot.header = HeaderType3(64, "1.05 2008-11-20");
    }

    // Points into program, so the pointer is good only while program is neither resized nor
    // replaced. The option bytes read from here are seven, 137344 to 137350.
    const uint8_t* Options() const {
        return reinterpret_cast<const uint8_t*>(program.data()) + 137344;
    }

    static Bytes StationProgram() {
        Bytes p = ProgramFor(ImageKind::Kind137351, 64, "1.06 2010-01-01");
        // The option byte is set before the signature table is filled, so that the table is made
        // from the final contents.
        p[137344] = 0x01;
        FillSignatureTable(ImageKind::Kind137351, reinterpret_cast<uint8_t*>(&p[0]), p.size());
        return p;
    }
};

TEST(RunProgramming, WholeRunsEndWithTheirResult) {
    struct Case {
        const char* name;
        bool sameProgram;
        const char* ready;
        int result;
        const char* lastLine;
        std::size_t writes;
    };
    const Case cases[] = {
        {"new program", false, "ISP READY", 6, "|program successfully updated", 1020},
        {"the same program", true, "ISP READY", 5, "Restarting|ok", 0},
        {"another device answers", false, "ISP ready", 3, "Starting ISP mode", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WholeRun r(WholeRun::StationProgram());
        r.boot.ready = c.ready;
        // The same version alone is not enough for a run without writes: the device must also hold
        // the program's bytes, which the run compares.
        if (c.sameProgram) {
            r.boot.header = HeaderType3(64, "1.06 2010-01-01");
            r.boot.Hold(std::vector<uint8_t>(r.program.begin(), r.program.end()));
        }
        RunProgramming(r.rc);
        EXPECT_EQ(r.session.SessionResult, c.result);
        EXPECT_EQ(r.Log().back(), c.lastLine);
        EXPECT_EQ(r.boot.Commands(opcode::kWriteBlock).size(), c.writes);
        EXPECT_EQ(r.session.QuitWhenDone, c.result >= 5);
        // Also holds for the wrong ready text: the run ends without greeting the device again.
        EXPECT_EQ(r.boot.greetings, 1);
        EXPECT_TRUE(r.op.questions.empty());
    }
}

TEST(RunProgramming, StartingOverIsBounded) {
    WholeRun r(WholeRun::StationProgram());
    // The device never keeps its option bytes and asks for the unprotect
    // restart every time.
    uint8_t other[7];
    // The XOR makes each byte differ from the program's. The first is then set to 4, which still
    // differs from the program's 0x01.
    for (int k = 0; k < 7; ++k) other[k] = r.Options()[k] ^ 0x55;
    other[0] = 4;
    r.boot.options = OptionBytesReply(0xAA, other);
    RunProgramming(r.rc);
    // The first pass and four starts over.
    EXPECT_EQ(r.boot.greetings, 5);
    // The question comes once in each pass, the last included; the limit is noticed only after it.
    EXPECT_EQ(r.op.questions, std::vector<std::string>(
                                  5, "Programming must restart in order to unprotect device."));
    EXPECT_EQ(r.Log().back(), "The run started over too often; giving up");
    EXPECT_TRUE(r.boot.Commands(opcode::kErase).empty());
    EXPECT_EQ(r.session.SessionResult, 4);
    EXPECT_FALSE(r.session.QuitWhenDone);
}

// Stop during a wait of the steps after the entry ends the step at its next
// look at the flags: nothing more goes to the device.
TEST(Stop, EndsTheStepAtItsNextCheck) {
    struct Case {
        const char* name;
        StepEnd (*step)(RunContext&);
        uint8_t stopAt;  // Stop is pressed once the device has this command
        ImageKind kind;
        uint8_t code;
        const char* module;
    };
    // Each row calls one step directly and picks the kind, device code and module version that
    // lead it to the command in stopAt. 'L' appears twice because the version check sends it on
    // two different paths.
    const Case cases[] = {
        {"handshake, module version", Handshake, 'Y', ImageKind::Kind32K, 1, "000"},
        {"handshake, option registers", Handshake, '5', ImageKind::Kind28K, 2, "000"},
        {"version check, header", VersionCheck, 'W', ImageKind::Kind28K, 2, "106"},
        {"version check, block check", VersionCheck, 'L', ImageKind::Kind32K, 2, "105"},
        {"version check, comparing", VersionCheck, 'L', ImageKind::Kind28K, 2, "106"},
        {"speed raise", RaiseSpeed, ':', ImageKind::Kind32K, 1, "106"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunFixture f(c.kind, c.code);
        BootLoader boot(f.device, f.op.now, c.kind);
        boot.options = Hex({0x05, 0xAE, 0x82});
        boot.header = HeaderType3(c.code, "1.05 2008-11-20");
        // The last two bytes are the complements of the first two: 0x12 and 0xED give 0xFF, as do
        // 0x34 and 0xCB.
        boot.legacyCheck = Hex({0x12, 0x34, 0xED, 0xCB});
        // An empty reply leaves the speed raise waiting after its command, which gives Stop a wait
        // to end.
        boot.scripted[':'] = {Bytes()};
        boot.Hold(f.package.ProgramImage);
        // Taken from the header the device reports, so both versions are equal and the version
        // check goes on to the contents.
        f.package.ProgramVersion =
            ParseHeader(reinterpret_cast<const uint8_t*>(boot.header.data()));
        f.run.ModuleVersion = c.module;
        f.session.SessionResult = 4;
        // The steps run without the entry before them, so the line that would carry their status
        // word is added by hand; the last check reads its status.
        f.op.AddLine("Starting ISP mode");
        // Pressed from the pump, so Stop arrives while the step waits. The test for an empty list
        // must come before back().
        f.op.onPump = [&] {
            if (!f.linkState.StopRequest && !boot.seen.empty() &&
                static_cast<uint8_t>(boot.seen.back().command[0]) == c.stopAt)
                f.linkState.RequestStop();
        };
        EXPECT_EQ(c.step(f.rc), StepEnd::EndRun);
        EXPECT_TRUE(f.linkState.StopRequest);
        ASSERT_FALSE(boot.seen.empty());
        // The last command seen is still the one Stop was pressed at, so none followed it.
        EXPECT_EQ(static_cast<uint8_t>(boot.seen.back().command[0]), c.stopAt);
        EXPECT_EQ(f.session.SessionResult, 4);
        EXPECT_EQ(f.op.log.back().status, "");  // no status word for a stopped step
    }
}

TEST(UnattendedOperator, NothingWaitsForAPersonWhileUnattended) {
    ScriptedOperator inner;
    bool unattended = false;
    UnattendedOperator op(inner, unattended);
    inner.answers = {true};
    inner.choiceAnswers = {ScriptedOperator::Ok(3)};
    ChoiceRequest request;
    request.caption = "Choose program";

    // Interactive: passed through.
    EXPECT_TRUE(op.AskOperator("Continue ?", false));
    EXPECT_EQ(op.Choose(request).number, 3);
    EXPECT_EQ(inner.questions, std::vector<std::string>{"Continue ?"});
    EXPECT_EQ(inner.choices.size(), 1u);
    EXPECT_TRUE(inner.log.empty());

    // The flag is read at every call.
    unattended = true;
    // Two Yes answers are ready, so the No results below cannot come from the inner operator.
    inner.answers = {true, true};
    EXPECT_FALSE(op.AskOperator("Restore default settings ?", false));
    // Each run of line breaks becomes one blank in the log, keeping the entry on one line. With
    // true as second argument the entry gets no status word, but the answer is still No.
    EXPECT_FALSE(
        op.AskOperator("Programming must restart\r\nin order to\n\nunprotect device.", true));
    const ChoiceAnswer answer = op.Choose(request);
    EXPECT_FALSE(answer.ok);
    EXPECT_FALSE(answer.hasSelection);
    // Both counts stay at the one from the interactive part: nothing more reached the inner
    // operator except log lines.
    EXPECT_EQ(inner.questions.size(), 1u);
    EXPECT_EQ(inner.choices.size(), 1u);
    ASSERT_EQ(inner.log.size(), 3u);
    EXPECT_EQ(inner.log[0].text, "Restore default settings ?");
    EXPECT_EQ(inner.log[0].status, "No (unattended)");
    EXPECT_EQ(inner.log[1].text, "Programming must restart in order to unprotect device.");
    EXPECT_EQ(inner.log[1].status, "");
    EXPECT_EQ(inner.log[2].text, "Choose program");
    EXPECT_EQ(inner.log[2].status, "cancelled (unattended)");
}

}  // namespace
}  // namespace isp::test
