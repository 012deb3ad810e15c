// Acknowledged execution, resynchronisation and the wait for a quiet line.
#include <gtest/gtest.h>

#include "link_fixture.h"
#include "protocol/command_table.h"

namespace isp::test {
namespace {

constexpr uint8_t kRestart = opcode::kRestart;
constexpr uint8_t kHandOver = opcode::kHandOverKey;

// Opcodes of the commands the device read, in order.
Bytes Opcodes(const ScriptedDevice& d) {
    Bytes ops;
    for (const Bytes& c : d.commands) ops += c[0];
    return ops;
}

// A device that takes every key but answers every other command with reply.
ScriptedDevice::Responder AnswerCommands(const Bytes& reply) {
    return [reply](const ScriptedDevice::Exchange& e) {
        return static_cast<uint8_t>(e.command[0]) == kHandOver ? Bytes("+") : reply;
    };
}

TEST(ExecCommand, RefusingDeviceGetsFourAttemptsThenTheQuestion) {
    struct Case {
        ImageKind kind;
        const char* question;
    };
    const Case cases[] = {
        {ImageKind::Kind137351, "Error - try again ?\n\nErrors: 0x2D 0x2D 0x2D 0x2D"},
        {ImageKind::Kind32K, "Error - try again ?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        LinkFixture f(c.kind);
        f.device.responder = AnswerCommands("-");
        f.link.ExecCommand(Hex({kRestart}));
        EXPECT_EQ(Opcodes(f.device),
                  Hex({kRestart, kHandOver, kRestart, kHandOver, kRestart, kHandOver, kRestart}));
        EXPECT_EQ(f.device.resyncs, 9);
        EXPECT_EQ(f.op.questions, std::vector<std::string>{c.question});
        EXPECT_TRUE(f.state.AbortFlag);  // answered No
        EXPECT_EQ(f.state.WaitBudget, 0u);
    }
}

TEST(ExecCommand, AnswerYesStartsANewCycleWithoutResync) {
    LinkFixture f;
    int restarts = 0;
    f.device.responder = [&](const ScriptedDevice::Exchange& e) {
        if (static_cast<uint8_t>(e.command[0]) == kHandOver) return Bytes("+");
        return Bytes(++restarts <= 4 ? "" : "+");
    };
    f.op.answers = {true};
    f.link.ExecCommand(Hex({kRestart}));
    EXPECT_EQ(Opcodes(f.device), Hex({kRestart, kHandOver, kRestart, kHandOver, kRestart, kHandOver,
                                      kRestart, kRestart}));
    EXPECT_EQ(f.op.questions.size(), 1u);
    EXPECT_FALSE(f.state.AbortFlag);
}

TEST(ExecCommand, DrainDiscardsLateRepliesBeforeTheNextCycle) {
    // The fourth refusal comes with a tail of stale bytes; without the drain
    // the next cycle would take them for its answer.  A line that promises
    // silence ends the drain early, but only once the stale bytes are gone.
    for (bool silent : {false, true}) {
        SCOPED_TRACE(silent);
        LinkFixture f;
        f.device.silentWhenRead = silent;
        int restarts = 0;
        f.device.responder = [&](const ScriptedDevice::Exchange& e) {
            if (static_cast<uint8_t>(e.command[0]) == kHandOver) return Bytes("+");
            ++restarts;
            return Bytes(restarts < 4 ? "" : restarts == 4 ? "------" : "+");
        };
        f.op.answers = {true};
        f.link.ExecCommand(Hex({kRestart}));
        EXPECT_EQ(f.device.CountCommands(kRestart), 5);
        EXPECT_EQ(f.device.CountCommands(kHandOver), 3);
        EXPECT_EQ(f.op.questions.size(), 1u);
        EXPECT_FALSE(f.state.AbortFlag);
    }
}

TEST(ExecCommand, AcknowledgedAtOnceSendsOnce) {
    LinkFixture f;
    f.AcknowledgeAll();
    f.link.ExecCommand("k", true);
    EXPECT_EQ(f.device.commands, std::vector<Bytes>{"k"});
    EXPECT_TRUE(f.op.questions.empty());
}

TEST(ExecCommand, LongWaitLengthAndProgressFollowTheKind) {
    struct Case {
        ImageKind kind;
        bool longWait;
        uint32_t minMs, maxMs;  // the acknowledge wait: from the command to the quiet wait
        int lastPercent;        // -100: no progress shown
    };
    const Case cases[] = {
        {ImageKind::Kind28K, true, 59800, 59980, 99},
        {ImageKind::Kind28K, false, 2800, 2980, -100},
        {ImageKind::Kind32K, true, 1000, 1180, -100},
        {ImageKind::Kind137351, true, 9800, 9980, 98},
        {ImageKind::Kind512K, true, 59800, 59980, 99},
    };
    // Before the repeat's resync the line is given about a quiet second.
    constexpr uint32_t kQuietMinMs = 1000, kQuietMaxMs = 1180;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind) * 10 + c.longWait);
        LinkFixture f(c.kind);
        f.op.AddLine("Erasing");
        std::vector<uint32_t> times;
        f.device.responder = [&](const ScriptedDevice::Exchange&) {
            times.push_back(f.op.now);
            return Bytes();
        };
        f.link.ExecCommand("k", c.longWait);
        ASSERT_GE(times.size(), 2u);
        EXPECT_GE(times[1] - times[0], c.minMs + kQuietMinMs);
        EXPECT_LE(times[1] - times[0], c.maxMs + kQuietMaxMs);
        EXPECT_EQ(f.op.log.back().lastPercent, c.lastPercent);
    }
}

TEST(ExecCommand, StopDuringTheWaitStillAsksOnce) {
    LinkFixture f;
    f.op.onPump = [&] {
        if (f.op.now == 400) f.state.RequestStop();
    };
    f.op.answers = {true};  // even Yes cannot continue after Stop
    f.link.ExecCommand(Hex({kRestart}));
    EXPECT_EQ(Opcodes(f.device), Hex({kRestart}));
    EXPECT_EQ(f.op.questions.size(), 1u);
    EXPECT_TRUE(f.state.AbortFlag);
    EXPECT_TRUE(f.state.StopRequest);
}

// Four attempts of about a second each, and before each repeat about a
// second for the line to fall quiet.
TEST(SyncLink, SilentDeviceGetsFourAttemptsOfAboutOneSecond) {
    LinkFixture f;
    const uint32_t key = 0xA5A5F00F;
    const uint32_t step = config::Settings().resyncIncrement;
    f.state.scrambler.key = key;
    f.state.scrambler.scrambling = true;
    f.link.SyncLink();
    ASSERT_EQ(f.device.commands.size(), 4u);
    EXPECT_EQ(f.device.resyncs, 12);
    for (uint32_t i = 0; i < 4; ++i) {
        // Each attempt hands over the next key, in clear, least significant byte first.
        const uint32_t k = key + (i + 1) * step;
        EXPECT_EQ(f.device.commands[i], Hex({kHandOver, int(k & 0xFF), int((k >> 8) & 0xFF),
                                             int((k >> 16) & 0xFF), int(k >> 24)}));
    }
    EXPECT_GE(f.op.now, 4000u + 3000u);
    EXPECT_LE(f.op.now, 4800u + 3 * 1180u);
    EXPECT_TRUE(f.state.scrambler.scrambling);
    EXPECT_FALSE(f.state.AbortFlag);
}

TEST(SyncLink, StopEndsTheAttemptsWithScramblingOn) {
    LinkFixture f;
    f.op.onPump = [&] {
        if (f.op.now == 2700) f.state.RequestStop();  // during the second attempt
    };
    f.link.SyncLink();
    EXPECT_EQ(f.device.CountCommands(kHandOver), 2);
    EXPECT_EQ(f.op.now, 2700u);
    EXPECT_TRUE(f.state.scrambler.scrambling);
    EXPECT_TRUE(f.state.AbortFlag);
}

// What a failed attempt still brings (a "+" that comes too late, junk in
// front of a reply) is let pass before the repeat, so that the repeat's own
// acknowledges answer it and nothing is left over for the next command.
TEST(ExecCommand, LateOrGarbledRepliesOfAFailedAttemptDoNotAnswerTheRepeat) {
    struct Case {
        const char* name;
        Bytes firstReply;   // the first "k"'s reply, at once
        uint32_t lateAtMs;  // a "+" of the first "k" coming this late (0: none)
    };
    const Case cases[] = {
        {"late acknowledge", Bytes(), 1500},
        {"noise in front of the acknowledge", Bytes("\xA5\x5A\x13\xE7+"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkFixture f;
        int erases = 0;
        f.device.responder = [&](const ScriptedDevice::Exchange& e) {
            if (static_cast<uint8_t>(e.command[0]) == kHandOver) return Bytes("+");
            return ++erases == 1 ? c.firstReply : Bytes("+");
        };
        f.op.onPump = [&] {
            if (c.lateAtMs != 0 && f.op.now == c.lateAtMs) f.device.Feed("+");
        };
        f.link.ExecCommand("k");
        EXPECT_EQ(Opcodes(f.device), Bytes("k") + static_cast<char>(kHandOver) + "k");
        EXPECT_TRUE(f.op.questions.empty());
        EXPECT_EQ(f.device.Pending(), 0u);  // the repeat's "+" was the one taken
        EXPECT_EQ(f.state.scrambler.key, f.device.scrambler.key);
    }
}

TEST(SyncLink, AcknowledgedKeyScramblesTheFollowingCommands) {
    LinkFixture f;
    f.AcknowledgeAll();
    f.link.SyncLink();
    f.link.ExecCommand("k", true);
    EXPECT_EQ(f.device.commands.size(), 2u);
    EXPECT_EQ(f.device.commands.back(), "k");
    EXPECT_NE(f.device.writes.back(), Hex({0x00, 0x00, 0x01, 0x6B, 0x4C, 0xD4, 0x00, 0x69}));
    EXPECT_EQ(f.state.scrambler.key, f.device.scrambler.key);
}

TEST(WaitQuiet, QuietLineReturnsAfterAboutOneSecond) {
    LinkFixture f;
    f.device.Feed("stale");
    f.link.WaitQuiet();
    EXPECT_FALSE(f.state.AbortFlag);
    EXPECT_EQ(f.device.Pending(), 0u);
    EXPECT_GE(f.op.now, 1000u);
    EXPECT_LE(f.op.now, 1180u);
}

TEST(WaitQuiet, ChatteringLineHoldsItUntilStopOrAMinutePasses) {
    struct Case {
        uint32_t stopAt;  // 0 = nobody presses Stop
        uint32_t endsAt;
        uint32_t budgetAfter;
    };
    // After Stop the byte of that same pass still re-arms the budget; giving up
    // leaves it as a wait that ran out.
    for (const Case c : {Case{30000, 30000, 1200}, Case{0, 60000, 1}}) {
        LinkFixture f;
        f.op.onPump = [&] {
            f.device.Feed(".");
            if (f.op.now == c.stopAt) f.state.RequestStop();
        };
        f.link.WaitQuiet();
        EXPECT_TRUE(f.state.AbortFlag) << c.stopAt;
        EXPECT_EQ(f.op.now, c.endsAt) << c.stopAt;
        EXPECT_EQ(f.state.WaitBudget, c.budgetAfter) << c.stopAt;
        EXPECT_EQ(f.state.StopRequest, c.stopAt != 0);
    }
}

// A line whose port went away: every wait ends at once as one that ran
// out, so a command is tried once and the run ends where it stands.
TEST(ExecCommand, ALostPortEndsTheCommandAtOnce) {
    struct LostLine : ScriptedDevice {
        bool lost = false;
        bool Lost() const override { return lost; }
    };
    ScriptedOperator op;
    LostLine line;
    LinkState state;
    LinkContext context;
    context.ImageKind = ImageKind::Kind512K;
    context.DeviceCode = 6;
    IspLink link(op, line, state, context, std::string());
    line.responder = [&](const ScriptedDevice::Exchange&) {
        line.lost = true;
        return Bytes();
    };
    link.ExecCommand("k", true);  // a 60 s acknowledge wait
    EXPECT_EQ(line.commands.size(), 1u);
    EXPECT_TRUE(state.AbortFlag);
    EXPECT_LT(op.now, 1000u);
    EXPECT_EQ(op.questions.size(), 1u);  // asked, as after a Stop; answered No
}

}  // namespace
}  // namespace isp::test
