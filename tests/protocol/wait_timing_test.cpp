// PumpTick and AwaitByte on virtual time.
#include <gtest/gtest.h>

#include "link_fixture.h"
#include "platform/clock.h"
#include "protocol/hex_frame.h"

namespace isp::test {
namespace {

TEST(AwaitByte, StandardWaitEndsBelowThresholdWithoutAbort) {
    LinkFixture f;
    f.link.ArmWait(1200);
    uint8_t b = 0;
    EXPECT_FALSE(f.link.AwaitByte(b));
    EXPECT_FALSE(f.state.AbortFlag);
    EXPECT_GE(f.state.WaitBudget, 20u);
    EXPECT_LT(f.state.WaitBudget, 200u);
    // Roughly one second of counted time, at most one step beyond.
    EXPECT_GE(f.op.now, 1000u);
    EXPECT_LE(f.op.now, 1180u);
}

// A reply read byte by byte within one budget: once a byte did not come,
// the awaits of the rest return at once (a byte already there is still
// taken), and however many there are they do not run the budget out.
TEST(AwaitByte, AfterTheBudgetRanLowTheRestOfTheReplyIsNotAwaited) {
    LinkFixture f;
    f.link.ArmWait(1200);
    uint8_t b = 0;
    EXPECT_FALSE(f.link.AwaitByte(b));
    const uint32_t spent = f.op.now;
    for (int i = 0; i < 64; ++i) EXPECT_FALSE(f.link.AwaitByte(b));
    EXPECT_EQ(f.op.now, spent);
    EXPECT_FALSE(f.state.AbortFlag);
    f.device.Feed("x");
    ASSERT_TRUE(f.link.AwaitByte(b));
    EXPECT_EQ(b, 'x');
}

TEST(AwaitByte, DeliversAByteThatArrivesDuringTheWait) {
    LinkFixture f;
    f.op.onPump = [&] {
        if (f.op.now == 700) f.device.Feed("+");
    };
    f.link.ArmWait(1200);
    uint8_t b = 0;
    ASSERT_TRUE(f.link.AwaitByte(b));
    EXPECT_EQ(b, '+');
    EXPECT_EQ(f.op.now, 700u);
    EXPECT_GE(f.state.WaitBudget, 200u);
}

TEST(AwaitByte, StopEndsTheWait) {
    LinkFixture f;
    f.op.onPump = [&] {
        if (f.op.now == 300) f.state.RequestStop();
    };
    f.link.ArmWait(1200);
    uint8_t b = 0;
    EXPECT_FALSE(f.link.AwaitByte(b));
    EXPECT_EQ(f.op.now, 300u);
    EXPECT_TRUE(f.state.AbortFlag);
    EXPECT_TRUE(f.state.StopRequest);
    EXPECT_EQ(f.state.WaitBudget, 0u);
}

TEST(PumpTick, BudgetWatchedOnlyForAbortRunsOut) {
    LinkFixture f;
    f.state.WaitBudget = 150;
    uint8_t b = 0;
    do f.link.PumpTick();
    while (!f.link.RecvByte(b) && !f.state.AbortFlag);
    EXPECT_EQ(f.state.WaitBudget, 1u);
    EXPECT_TRUE(f.state.AbortFlag);
    EXPECT_FALSE(f.state.StopRequest);
}

TEST(PumpTick, CallsEveryTenMsCountOnEveryFifthCall) {
    LinkFixture f;
    f.op.pumpStepMs = 0;
    f.state.WaitBudget = 5000;
    for (int i = 0; i < 50; ++i) {
        f.op.now += 10;
        f.link.PumpTick();
    }
    EXPECT_EQ(f.state.WaitBudget, 4500u);
    EXPECT_EQ(f.op.pumpCalls, 40u);  // the other calls serve the window
    EXPECT_EQ(f.state.LastTick, 500u);
}

TEST(PumpTick, CountsElapsedTimeWithinItsLimits) {
    struct Case {
        const char* name;
        uint32_t lastTick;
        uint32_t now;
        uint32_t counted;  // 0: this call counts nothing
    };
    const Case cases[] = {
        {"a long pause counts 180", 1000, 3000, 180},
        {"49 ms count nothing yet", 1000, 1049, 0},
        {"50 ms count", 1000, 1050, 50},
        {"tick wraps around 2^32", 0xFFFFFFF0u, 0x40, 0x50},
        {"first call long after start", 0, 123456, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkFixture f;
        f.op.pumpStepMs = 0;
        f.state.LastTick = c.lastTick;
        f.state.WaitBudget = 1200;
        f.op.now = c.now;
        f.link.PumpTick();
        EXPECT_EQ(f.state.WaitBudget, 1200u - c.counted);
        EXPECT_EQ(f.state.LastTick, c.counted ? c.now : c.lastTick);
        EXPECT_EQ(f.op.pumpCalls, c.counted ? 0u : 1u);
    }
}

TEST(PumpTick, NoArmedBudgetNeverAborts) {
    LinkFixture f;
    for (int i = 0; i < 100; ++i) {
        f.op.now += 5000;
        f.link.PumpTick();
    }
    EXPECT_FALSE(f.state.AbortFlag);
    EXPECT_EQ(f.state.WaitBudget, 0u);
}

bool Readable(int handle) {
    return handle >= 0 && platform::WaitReadable(handle, 0);
}

TEST(PumpTick, PumpDoesNotSleepWhileTheRingHoldsBytes) {
    // A frame delivers its data bytes at once; the second waits in the ring
    // while the port is quiet, so the pump is handed a readable handle.
    LinkFixture f(ImageKind::Kind32K, kHexFrameDevice);
    const Bytes frame = BuildIncomingHexFrame("AB");
    f.device.Feed(frame);
    EXPECT_EQ(f.Receive(static_cast<int>(frame.size())), "A");
    f.link.PumpTick();
    EXPECT_TRUE(Readable(f.op.lastWakeFd));
    f.link.PumpTick();
    EXPECT_TRUE(Readable(f.op.lastWakeFd));  // still readable: nothing was taken
    EXPECT_EQ(f.Receive(1), "B");
    f.link.PumpTick();
    EXPECT_EQ(f.op.lastWakeFd, f.device.WaitHandle());  // empty ring: the port's own handle
}

// The link counts as prescribed only the waits whose budget ran out, by
// the time the budget counted, and once per arming; a wait ended by a byte,
// and one armed anew with a smaller budget, are counted by what they are.
TEST(PrescribedWaits, CountOnlyBudgetsThatRanOut) {
    struct Case {
        const char* name;
        uint32_t byteAt;  // 0: the line stays silent
        uint32_t second;  // a second wait's budget, armed after the first; 0: none
        uint32_t fromMs, toMs;
    } cases[] = {
        {"silent", 0, 0, 1000, 1180},
        {"byte before the end", 700, 0, 0, 0},
        {"two silent waits, the second smaller", 0, 400, 1000 + 200, 1180 + 380},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkFixture f;
        f.op.onPump = [&] {
            if (c.byteAt != 0 && f.op.now == c.byteAt) f.device.Feed("+");
        };
        uint8_t b = 0;
        f.link.ArmWait(1200);
        f.link.AwaitByte(b);
        if (c.second != 0) {
            f.link.ArmWait(c.second);
            f.link.AwaitByte(b);
        }
        EXPECT_GE(f.link.PrescribedWaitMs(), c.fromMs);
        EXPECT_LE(f.link.PrescribedWaitMs(), c.toMs);
    }
}

// A wait whose end the link knows sleeps in one piece per count of the
// budget, and the loop ends exactly when the budget allows, never later:
// the old pump woke every few milliseconds and overran to its next count.
TEST(PumpWait, SleepsFromCountToCountAndEndsWhenTheBudgetSays) {
    struct Case {
        const char* name;
        uint32_t budget;
        uint32_t threshold;  // the loop waits while the budget stays at or above it
        uint32_t endsAt;     // ms
        uint64_t sleeps;
        bool runsOut;  // AbortFlag raised
    };
    const Case cases[] = {
        {"standard wait", 1200, 200, 1001, 7, false},
        {"keypad chatter", 400, 200, 201, 2, false},
        {"after restoring defaults", 1000, 750, 251, 2, false},
        {"watched only for running out", 150, 0, 150, 1, true},
        {"a short budget still counts 50 ms at a time", 30, 0, 50, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkFixture f;
        f.op.sleepToDeadline = true;
        f.state.WaitBudget = c.budget;
        do f.link.PumpWait(c.threshold);
        while (!f.state.AbortFlag && f.state.WaitBudget >= c.threshold);
        EXPECT_EQ(f.op.now, c.endsAt);
        EXPECT_EQ(f.op.sleeps, c.sleeps);
        EXPECT_LE(f.op.longestSleepMs, 150u);  // below the largest count (180)
        EXPECT_EQ(f.state.AbortFlag, c.runsOut);
        EXPECT_FALSE(f.state.StopRequest);
    }
}

// What the wait is for ends its sleep when it comes, not at the next count.
TEST(PumpWait, AByteOrAStopEndsTheSleepAtOnce) {
    struct Case {
        const char* name;
        bool stop;  // a Stop arrives; otherwise a byte
        uint32_t at;
    };
    const Case cases[] = {
        {"byte between two counts", false, 700},
        {"byte during the first sleep", false, 20},
        {"stop between two counts", true, 310},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkFixture f;
        f.op.sleepToDeadline = true;
        f.op.arrivalAt = c.at;
        f.op.onPump = [&] {
            if (f.op.now != c.at) return;
            if (c.stop)
                f.state.RequestStop();
            else
                f.device.Feed("+");
        };
        f.link.ArmWait(1200);
        uint8_t b = 0;
        EXPECT_EQ(f.link.AwaitByte(b), !c.stop);
        EXPECT_EQ(f.op.now, c.at);
        EXPECT_EQ(f.state.StopRequest, c.stop);
        EXPECT_LE(f.op.sleeps, c.at / 150 + 1);
    }
}

// The window keeps its own rhythm: a wait with a deadline is one pass of
// its pump, and the budget counts as before.
TEST(PumpWait, AFrontEndWithoutDeadlinesGetsItsUsualPasses) {
    LinkFixture f;
    f.state.WaitBudget = 1200;
    do f.link.PumpWait();
    while (f.state.WaitBudget >= 200);
    EXPECT_EQ(f.op.sleeps, 0u);
    EXPECT_EQ(f.op.now, 1050u);        // counted every 50 ms
    EXPECT_EQ(f.op.pumpCalls, 1050u);  // one pass a millisecond
}

}  // namespace
}  // namespace isp::test
