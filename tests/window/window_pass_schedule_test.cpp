#include "window/window_pass_schedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace isp {
namespace {

// A pump waiting for the port, step by step on a virtual clock: when the
// window gets its pass and how long the port is polled in between.
TEST(WindowPassSchedule, PassesComeEveryPeriodButWaitForAQuietLineUntilOverdue) {
    struct Step {
        uint32_t now;
        bool byteBefore;  // a byte was ready at `now - 1`
        bool pass;
        uint32_t poll;
    };
    const std::vector<Step> steps = {
        {1000, false, true, 10},                           // the first call always passes
        {1004, false, false, 6},                           // then polls up to the next pass
        {1010, false, true, 10},                           // due on a quiet line
        {1021, true, false, 10},                           // due, but a reply is arriving
        {1030, true, false, 10},                           // still arriving
        {1040, true, true, 10},                            // three periods late: taken anyway
        {1045, false, false, 5}, {1051, false, true, 10},  // quiet again
    };
    WindowPassSchedule schedule;
    for (const Step& s : steps) {
        if (s.byteBefore) schedule.ByteReady(s.now - 1);
        const WindowPassSchedule::Step step = schedule.PortWait(s.now);
        EXPECT_EQ(step.windowPass, s.pass) << s.now;
        EXPECT_EQ(step.pollMs, s.poll) << s.now;
        if (step.windowPass) schedule.PassTaken(s.now);
    }
}

TEST(WindowPassSchedule, AFrameSentTakesADuePassAndHeadlessPassesAreRarer) {
    WindowPassSchedule schedule;
    EXPECT_FALSE(schedule.PassDueAfterSend(50));  // no pass yet: the pump's first call takes it
    schedule.PassTaken(100);
    EXPECT_FALSE(schedule.PassDueAfterSend(109));
    EXPECT_TRUE(schedule.PassDueAfterSend(110));
    schedule.SetHeadless(true);
    EXPECT_FALSE(schedule.PassDueAfterSend(149));
    EXPECT_TRUE(schedule.PassDueAfterSend(150));
    // Around the wrap of the tick count.
    schedule.SetHeadless(false);
    schedule.PassTaken(0xFFFFFFFAu);
    EXPECT_TRUE(schedule.PassDueAfterSend(4));
}

}  // namespace
}  // namespace isp
