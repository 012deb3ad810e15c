// PumpTick and AwaitByte on virtual time.
#include <gtest/gtest.h>

#include "isp/hex_frame.h"
#include "link_fixture.h"
#include "platform/clock.h"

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

}  // namespace
}  // namespace isp::test
