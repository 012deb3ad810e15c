// The real isp-cli at a pseudo-terminal against the real isp-sim: what it
// does to the terminal while a run goes and what it leaves behind.  Echo is
// off during a run and comes back on every way out (a fatal signal, a stop
// of the job with Ctrl+Z); keys typed during a run answer no later question;
// the progress line is shown in interactive runs too, on the terminal only.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <fstream>
#include <regex>

#include "programs.h"
#include "station.h"
#include "terminal_session.h"

namespace isp::cli {
namespace {

using e2e::HeaderProgram;
using e2e::HoldsProgram;
using e2e::Station;
using test::PortFolder;
using test::TerminalSession;

constexpr int kLimit = 120;

// A port folder with COM7 linked to the station's device.
struct Bench {
    explicit Bench(std::vector<std::string> sim, const Bytes& olderProgram = Bytes())
        : program(HeaderProgram(ImageKind::Kind56K, 13, "1.05 2010-01-01", 51)),
          older(olderProgram.empty() ? HeaderProgram(ImageKind::Kind56K, 13, "1.04 2009-01-01", 52)
                                     : olderProgram),
          station(sim, older) {
        ports.Link("COM7", station.sim.Link());
    }
    bool Holds(const Bytes& expected, ImageKind kind = ImageKind::Kind56K, uint8_t device = 13) {
        std::string why;
        const bool holds = HoldsProgram(station.StopAndDump(), expected, kind, device, why);
        EXPECT_TRUE(holds) << why;
        return holds;
    }

    Bytes program, older;
    Station station;
    PortFolder ports;
};

std::vector<std::string> DeviceOnWire() {
    // A line at its real speed: programming takes long enough to act in it.
    return {"--device", "13", "--kind", "56K", "--wire"};
}

// A fatal signal in the middle of programming, while echo is off: the
// process ends by that signal and the terminal echoes again.
TEST(TerminalState, AFatalSignalPutsTheTerminalBack) {
    // No core files from the signals that would leave one.
    rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    for (int signal : {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS}) {
        SCOPED_TRACE(::strsignal(signal));
        Bench bench(DeviceOnWire());
        ASSERT_TRUE(bench.station.Ready());
        TerminalSession cli(bench.station.Delivery({bench.program}, ISP_PROGRAM), {"7", "FULLAUTO"},
                            bench.ports.path);
        ASSERT_TRUE(cli.AwaitTerminal("Programming", kLimit)) << cli.terminal;
        ASSERT_FALSE(cli.EchoOn());
        cli.Signal(signal);
        EXPECT_EQ(cli.Finish(30), -1) << cli.terminal << cli.log;
        EXPECT_TRUE(cli.EchoOn());
    }
}

// Whether a process is stopped (state T in /proc/PID/stat).
bool Stopped(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'T';
}

// Ctrl+Z in the middle of programming: while the job is stopped the shell
// has its terminal as it was (echo on); continued, echo is off again and the
// update completes.
TEST(TerminalState, CtrlZGivesTheTerminalBackUntilTheJobContinues) {
    Bench bench(DeviceOnWire());
    ASSERT_TRUE(bench.station.Ready());
    TerminalSession cli(bench.station.Delivery({bench.program}, ISP_PROGRAM), {"7", "FULLAUTO"},
                        bench.ports.path, TerminalSession::Start::AsJob);
    ASSERT_TRUE(cli.AwaitTerminal("Programming", kLimit)) << cli.terminal;
    ASSERT_GT(cli.Job(), 0);
    ASSERT_FALSE(cli.EchoOn());
    cli.Type("\x1a");
    ASSERT_TRUE(cli.Until([&] { return Stopped(cli.Job()); }, 30)) << cli.terminal;
    EXPECT_TRUE(cli.EchoOn());
    ::kill(-cli.Job(), SIGCONT);
    EXPECT_TRUE(cli.Until([&] { return !cli.EchoOn(); }, 30));
    EXPECT_EQ(cli.Finish(kLimit), 6) << cli.terminal;
    EXPECT_TRUE(cli.EchoOn());
    bench.Holds(bench.program);
}

// Keys typed while the run talks to the device (an answer given too early)
// do not answer the question that comes later: it waits for its own answer.
// The run is held (SIGSTOP) while the keys are typed, so they are there
// before the question is asked, whatever the machine's speed.
TEST(TerminalState, KeysTypedDuringARunAnswerNoLaterQuestion) {
    Bench bench(DeviceOnWire());
    ASSERT_TRUE(bench.station.Ready());
    TerminalSession cli(bench.station.Delivery({bench.program}, ISP_PROGRAM), {"7"},
                        bench.ports.path);
    ASSERT_TRUE(cli.AwaitLog("ISP module version", kLimit)) << cli.log;
    cli.Signal(SIGSTOP);
    // All it wrote before it was held; the question is not among it.
    ASSERT_FALSE(cli.AwaitTerminal("Continue ? [y/N] ", 1)) << cli.terminal;
    cli.Type("y\n");
    cli.Signal(SIGCONT);
    ASSERT_TRUE(cli.AwaitTerminal("Continue ? [y/N] ", kLimit)) << cli.terminal;
    // Still asking: the early "y" was dropped.
    ASSERT_TRUE(cli.Running()) << cli.terminal << cli.log;
    EXPECT_FALSE(cli.AwaitLog("Erasing", 1)) << cli.log;
    cli.Type("n\n");
    EXPECT_EQ(cli.Finish(kLimit), 6) << cli.terminal << cli.log;
    EXPECT_EQ(cli.log.find("program successfully updated"), std::string::npos) << cli.log;
    EXPECT_TRUE(cli.EchoOn());
    bench.Holds(bench.older);
}

// The progress line of programming, interactive and unattended: on the
// terminal with its percentage, speed and time left; never in the log.
TEST(TerminalState, TheProgressLineShowsInInteractiveAndUnattendedRuns) {
    const std::regex progress("Programming +[0-9]+%  [0-9,]+ B/s  [0-9]+:[0-9][0-9] left");
    for (bool interactive : {true, false}) {
        SCOPED_TRACE(interactive ? "7" : "7 FULLAUTO");
        Bench bench(DeviceOnWire());
        ASSERT_TRUE(bench.station.Ready());
        TerminalSession cli(
            bench.station.Delivery({bench.program}, ISP_PROGRAM),
            interactive ? std::vector<std::string>{"7"} : std::vector<std::string>{"7", "FULLAUTO"},
            bench.ports.path);
        if (interactive) {
            ASSERT_TRUE(cli.AwaitTerminal("Continue ? [y/N] ", kLimit)) << cli.terminal;
            cli.Type("y\n");
        }
        EXPECT_EQ(cli.Finish(kLimit), 6) << cli.terminal << cli.log;
        EXPECT_TRUE(std::regex_search(cli.terminal, progress)) << cli.terminal;
        EXPECT_EQ(cli.log.find('%'), std::string::npos) << cli.log;
        EXPECT_NE(cli.log.find("program successfully updated"), std::string::npos) << cli.log;
        bench.Holds(bench.program);
    }
}

}  // namespace
}  // namespace isp::cli
