// The traffic trace named by ISP_TRACE, and the console operator's pump.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "link_fixture.h"
#include "platform/console_operator.h"

namespace isp::test {
namespace {

// A file that cannot be opened reads as an empty string, so the searches in the trace then fail.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string TempPath(const char* name) {
    return testing::TempDir() + name + std::to_string(::getpid());
}

TEST(LinkTrace, AppendsSentPacketsAndReceivedBytesWithTimeAndSpeed) {
    const std::string path = TempPath("isp_trace_");
    // The trace is appended to, so a file left under the same name would mix into this one.
    std::remove(path.c_str());
    {
        ScriptedOperator op;
        ScriptedDevice device;
        device.baud = 57600;
        device.replies = {"+"};
        LinkState state;
        LinkContext context;
        context.ImageKind = ImageKind::Kind32K;
        ::setenv("ISP_TRACE", path.c_str(), 1);
        // The variable has to be set before the link is built. Clearing it right afterwards keeps
        // links made by later tests untraced.
        IspLink link(op, device, state, context);  // reads ISP_TRACE
        ::unsetenv("ISP_TRACE");
        op.now = 4321;
        link.ExecCommand("k");
    }
    const std::string trace = ReadFile(path);
    EXPECT_NE(trace.find("4321 ms  57600 Bd TX   8: 00 00 01 6B 4C D4 00 69  |...kL..i|\n"),
              std::string::npos)
        << trace;
    // The receive time is left out of the search because it depends on how far the pump moved the
    // clock.
    EXPECT_NE(trace.find(" ms  57600 Bd RX      2B  |+|\n"), std::string::npos) << trace;
    std::remove(path.c_str());
}

// Relies on ISP_TRACE being absent from the environment of the test run.
TEST(LinkTrace, OffWithoutAFileName) {
    LinkFixture f;
    EXPECT_FALSE(f.link.Trace().On());
    LinkTrace unopenable("/nonexistent-dir/trace");
    EXPECT_FALSE(unopenable.On());
}

TEST(ConsoleOperator, AnswersNoAndPumpsWithoutBlockingOnReadyInput) {
    std::ostringstream out;
    ConsoleOperator op(out);
    op.KwAdd("Erasing");
    op.KwStatus("ok", 4);
    EXPECT_FALSE(op.AskOperator("Error - try again ?", false));
    EXPECT_FALSE(op.Choose(ChoiceRequest{}).ok);
    // The status line repeats the text given to KwAdd, and the empty request leaves nothing before
    // its arrow.
    EXPECT_EQ(out.str(), "Erasing\nErasing: ok\nError - try again ? -> No\n -> Cancel\n");

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    op.ProcessMessages(fds[0]);  // input waiting: returns at once
    op.ProcessMessages(-1);      // no handle: a short sleep
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace isp::test
