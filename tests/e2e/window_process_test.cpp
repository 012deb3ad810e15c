// The window program as a process: what a session's end does to a run in
// progress, and a start on a machine without any display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "programs.h"
#include "station.h"

extern char** environ;

namespace isp::e2e {
namespace {

constexpr int kRunBoundSeconds = 240;

// SIGTERM, SIGINT and SIGHUP (a session that ends, Ctrl+C in the terminal
// that started it, the terminal closed) that come in the middle of
// programming let the run go on to its end: exit 6, the success line, the
// device holding the program.  The run is held (SIGSTOP) when the blocks are
// being written, so the signal is there whatever the machine's speed.
TEST(WindowProcess, AnEndSignalDuringARunLetsItFinish) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        const Bytes program = HeaderProgram(ImageKind::Kind56K, 13, "1.05 2010-01-01", 61);
        Station station({"--device", "13", "--kind", "56K"},
                        HeaderProgram(ImageKind::Kind56K, 13, "1.04 2009-01-01", 62));
        ASSERT_TRUE(station.Ready());
        IspProcess run = station.Start(station.Delivery({program}, ISP_PROGRAM), {"7", "AUTO"});
        ASSERT_TRUE(run.AwaitOutput("Blank checking", kRunBoundSeconds)) << run.Outcome().output;
        ASSERT_EQ(::kill(run.Pid(), SIGSTOP), 0);
        ::kill(run.Pid(), signal);
        ::kill(run.Pid(), SIGCONT);
        const IspOutcome out = run.Finish(kRunBoundSeconds);
        EXPECT_TRUE(out.exited) << out.output;
        EXPECT_EQ(out.code, 6) << out.output;
        EXPECT_EQ(out.Count("program successfully updated"), 1) << out.output;
        std::string why;
        EXPECT_TRUE(HoldsProgram(station.StopAndDump(), program, ImageKind::Kind56K, 13, why))
            << why;
    }
}

// Started with no display at all (no DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM: a service, a production-line machine), the window program
// draws off screen by itself and the unattended update completes.
TEST(WindowProcess, WithoutADisplayItDrawsOffScreenAndUpdates) {
    const Bytes program = HeaderProgram(ImageKind::Kind56K, 13, "1.05 2010-01-01", 63);
    Station station({"--device", "13", "--kind", "56K"});
    ASSERT_TRUE(station.Ready());
    const std::string delivery = station.Delivery({program}, ISP_PROGRAM);
    const std::string outputPath = station.sim.Path("output.txt");

    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("QT_QPA_PLATFORM=", 0) != 0 && entry.rfind("DISPLAY=", 0) != 0 &&
            entry.rfind("WAYLAND_DISPLAY=", 0) != 0 && entry.rfind("ISP_PORT_DIR=", 0) != 0 &&
            entry.rfind("ASAN_OPTIONS=", 0) != 0)
            entries.push_back(entry);
    }
    entries.push_back("ISP_PORT_DIR=" + station.sim.Folder());
    entries.push_back("ASAN_OPTIONS=detect_leaks=0");
    std::vector<char*> env;
    for (std::string& entry : entries) env.push_back(&entry[0]);
    env.push_back(nullptr);
    std::vector<std::string> argv{delivery, "7", "FULLAUTO"};
    std::vector<char*> rawArgs;
    for (std::string& a : argv) rawArgs.push_back(&a[0]);
    rawArgs.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, rawArgs[0], &actions, nullptr, rawArgs.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);

    // Bounded by polls, not by the clock: a hang is killed, not waited out.
    int status = 0;
    bool ended = false;
    for (int polls = 0; polls < kRunBoundSeconds * 10 && !ended; ++polls) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) ::usleep(100 * 1000);
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    std::ifstream in(outputPath);
    const std::string output((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    EXPECT_TRUE(ended) << output;
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 6) << output;
    EXPECT_NE(output.find("program successfully updated"), std::string::npos) << output;
    std::string why;
    EXPECT_TRUE(HoldsProgram(station.StopAndDump(), program, ImageKind::Kind56K, 13, why)) << why;
}

}  // namespace
}  // namespace isp::e2e
