// The stop keys of the console: where the window would offer Stop they stop
// the run; while the device is written the first only warns and the second
// abandons the line; an abandoned run asks nobody anything.
#include <gtest/gtest.h>

#include "console_app/terminal_operator.h"
#include "scripted_console.h"
#include "scripted_device.h"

namespace isp::cli {
namespace {

struct StopKeys : ::testing::Test {
    test::ScriptedConsole console;
    LinkState link;
    RunPhaseFlags phase;
    isp::test::ScriptedDevice device;
    AbandonableLine line{device};
    TerminalOperator op{console, nullptr, link, phase};

    StopKeys() { op.SetLine(&line); }
    void Keys(int n) {
        console.stopSignals += n;
        op.TakeStopKeys();
    }
};

TEST_F(StopKeys, OutsideAWriteAKeyIsTheStopCommandEvenBeforeTheRunIsBusy) {
    Keys(1);  // before the run: kept for it
    EXPECT_FALSE(link.AbortFlag);
    phase.busy = true;
    op.TakeStopKeys();
    EXPECT_TRUE(link.AbortFlag);
    EXPECT_TRUE(link.StopRequest);
    EXPECT_EQ(link.WaitBudget, 0u);

    link = LinkState{};
    Keys(1);  // during the run: at once
    EXPECT_TRUE(link.StopRequest);
    EXPECT_FALSE(op.Abandoned());
    EXPECT_EQ(console.said, "");
}

TEST_F(StopKeys, DuringAWriteTheFirstKeyWarnsAndTheSecondAbandonsTheLine) {
    phase.busy = phase.writing = true;
    Keys(1);
    EXPECT_FALSE(link.AbortFlag);
    EXPECT_FALSE(line.Lost());
    EXPECT_TRUE(device.open);
    EXPECT_NE(console.said.find("Press Ctrl+C again to abandon it."), std::string::npos);

    Keys(1);
    EXPECT_TRUE(link.AbortFlag);
    EXPECT_TRUE(op.Abandoned());
    EXPECT_TRUE(line.Lost());  // every wait of the run ends as on a lost port
    EXPECT_FALSE(device.open);
    EXPECT_FALSE(line.Open(1, 'N'));  // and no step opens it again
    EXPECT_NE(console.said.find("Abandoned"), std::string::npos);

    // Nobody is asked anything more; the log says what was answered.
    console.answers = {"y"};
    EXPECT_FALSE(op.AskOperator("Error - try again ?", false));
    EXPECT_FALSE(op.Choose(ChoiceRequest{}).ok);
    EXPECT_EQ(console.prompts, 0);
}

// The system ending the process (the console closed, log-off, shut-down)
// gives a few seconds only: during a write it abandons at once, as a second
// key would, and says why; outside a write it is the Stop command.
TEST_F(StopKeys, TheSystemEndingTheProcessAbandonsAWriteAtOnce) {
    struct Case {
        const char* name;
        bool writing;
        bool abandoned;
    };
    for (const Case& c : {Case{"waiting", false, false}, Case{"during a write", true, true}}) {
        link = LinkState{};
        phase.busy = true;
        phase.writing = c.writing;
        console.said.clear();
        console.endRequests = 1;
        Keys(1);
        EXPECT_TRUE(link.StopRequest) << c.name;
        EXPECT_EQ(op.Abandoned(), c.abandoned) << c.name;
        EXPECT_EQ(line.Lost(), c.abandoned) << c.name;
        EXPECT_EQ(console.said.find("Windows is ending this program") != std::string::npos,
                  c.abandoned)
            << c.name;
        EXPECT_EQ(console.said.find("Press Ctrl+C again"), std::string::npos) << c.name;
    }
}

// Two keys at once (pressed faster than the pump looks) abandon as well.
TEST_F(StopKeys, TwoKeysTogetherDuringAWriteAbandon) {
    phase.busy = phase.writing = true;
    Keys(2);
    EXPECT_TRUE(op.Abandoned());
}

// The warning belongs to one write: a key after it (the write is over) is the
// Stop command, and the next write warns again.
TEST_F(StopKeys, TheWarningIsForgottenOnceTheWriteIsOver) {
    phase.busy = phase.writing = true;
    Keys(1);
    phase.writing = false;
    Keys(1);
    EXPECT_TRUE(link.StopRequest);
    EXPECT_FALSE(op.Abandoned());
    phase.writing = true;
    Keys(1);
    EXPECT_FALSE(op.Abandoned());
}

// A wait whose end is known is one sleep to it; a stop key during it is
// acted upon before the wait returns, and one that came before it means no
// sleep at all: the run's wait ends at once.
TEST_F(StopKeys, AWaitWithADeadlineIsOneSleepThatAStopKeyEnds) {
    phase.busy = true;
    op.WaitUntil(-1, op.TickCount() + 60000);
    ASSERT_EQ(console.waits.size(), 1u);
    EXPECT_GT(console.waits[0], 50000);
    EXPECT_LE(console.waits[0], 60000);
    EXPECT_FALSE(link.AbortFlag);

    console.keysDuringWait = 1;
    op.WaitUntil(-1, op.TickCount() + 60000);
    EXPECT_TRUE(link.StopRequest);

    link = LinkState{};
    console.waits.clear();
    console.stopSignals = 1;
    op.WaitUntil(-1, op.TickCount() + 60000);
    EXPECT_TRUE(link.StopRequest);
    EXPECT_TRUE(console.waits.empty());

    // A run that is stopping already still sleeps: a clear of the line,
    // which does not look at the flags, must not spin to its end.
    op.WaitUntil(-1, op.TickCount() + 60000);
    ASSERT_EQ(console.waits.size(), 1u);
    EXPECT_GT(console.waits[0], 0);
    console.waits.clear();

    // A deadline already passed is a look, not a sleep.
    link = LinkState{};
    op.WaitUntil(-1, op.TickCount() - 10);
    ASSERT_EQ(console.waits.size(), 1u);
    EXPECT_EQ(console.waits[0], 0);
}

}  // namespace
}  // namespace isp::cli
