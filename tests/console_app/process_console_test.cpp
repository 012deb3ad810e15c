// The console of the process on POSIX: a stop signal wakes a wait on the
// port even when it came just before the wait began.  The waits here have no
// timeout, so a console that slept through a signal would hang the test
// (ended by its ctest timeout) instead of passing.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "platform/console.h"

namespace isp::cli {
namespace {

TEST(ProcessConsole, AStopSignalBeforeAWaitEndsIt) {
    auto console = OpenProcessConsole();
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        ::raise(signal);  // handled: counted, the process goes on
        console->WaitInput(-1, -1);
        EXPECT_EQ(console->TakeStopSignals(), 1);
    }
}

// Without a signal the wait is the handle's: its input ends it.
TEST(ProcessConsole, InputOnTheHandleEndsAWait) {
    auto console = OpenProcessConsole();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    console->WaitInput(fds[0], -1);
    EXPECT_EQ(console->TakeStopSignals(), 0);
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace isp::cli
