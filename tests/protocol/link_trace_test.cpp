// The traffic trace named by ISP_TRACE, and the console operator's pump.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "link_fixture.h"
#include "platform/console_operator.h"
#include "platform/ready_signal.h"
#include "test_files.h"
#include "thread_waits.h"

namespace isp::test {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string TempPath(const char* name) {
    return testing::TempDir() + name + std::to_string(std::random_device{}());
}

TEST(LinkTrace, AppendsSentPacketsAndReceivedBytesWithTimeAndSpeed) {
    const std::string path = TempPath("isp_trace_");
    std::remove(path.c_str());
    {
        ScriptedOperator op;
        ScriptedDevice device;
        device.baud = 57600;
        device.replies = {"+"};
        LinkState state;
        LinkContext context;
        context.ImageKind = ImageKind::Kind32K;
        SetEnv("ISP_TRACE", path);
        IspLink link(op, device, state, context);  // reads ISP_TRACE
        UnsetEnv("ISP_TRACE");
        op.now = 4321;
        link.ExecCommand("k");
    }
    const std::string trace = ReadFile(path);
    EXPECT_NE(trace.find("4321 ms  57600 Bd TX   8: 00 00 01 6B 4C D4 00 69  |...kL..i|\n"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find(" ms  57600 Bd RX      2B  |+|\n"), std::string::npos) << trace;
    std::remove(path.c_str());
}

TEST(LinkTrace, OffWithoutAFileName) {
    LinkFixture f;
    EXPECT_FALSE(f.link.Trace().On());
    LinkTrace unopenable("/nonexistent-dir/trace");
    EXPECT_FALSE(unopenable.On());
}

// Questions are answered No and choices cancelled.  The pump returns at once
// while the line has input: many calls on a ready handle block hardly ever,
// where each would block once if the pump slept its period regardless;
// without a handle it does sleep.  Blocking waits are counted, not timed.
TEST(ConsoleOperator, AnswersNoAndPumpsWithoutBlockingOnReadyInput) {
    std::ostringstream out;
    ConsoleOperator op(out);
    op.AddLine("Erasing");
    op.SetStatus("ok", 4);
    EXPECT_FALSE(op.AskOperator("Error - try again ?", false));
    EXPECT_FALSE(op.Choose(ChoiceRequest{}).ok);
    EXPECT_EQ(out.str(), "Erasing\nErasing: ok\nError - try again ? -> No\n -> Cancel\n");

    platform::ReadySignal ready;
    ASSERT_GE(ready.Handle(), 0);
    op.ProcessMessages(ready.Handle());  // input waiting: returns at once
    op.ProcessMessages(-1);              // no handle: a short sleep
    if (!ThreadWaits()) GTEST_SKIP() << "no count of the thread's waits on this system";

    constexpr uint64_t kCalls = 200;
    uint64_t before = *ThreadWaits();
    for (uint64_t i = 0; i < kCalls; ++i) op.ProcessMessages(ready.Handle());
    EXPECT_LT(*ThreadWaits() - before, kCalls / 10) << "ProcessMessages blocked on ready input";

    before = *ThreadWaits();
    for (uint64_t i = 0; i < kCalls; ++i) op.WaitUntil(ready.Handle(), op.TickCount() + 60000);
    EXPECT_LT(*ThreadWaits() - before, kCalls / 10) << "WaitUntil blocked on ready input";

    constexpr uint64_t kSleeps = 5;
    before = *ThreadWaits();
    for (uint64_t i = 0; i < kSleeps; ++i) op.ProcessMessages(-1);
    EXPECT_GE(*ThreadWaits() - before, kSleeps) << "ProcessMessages without a handle did not sleep";
}

}  // namespace
}  // namespace isp::test
