// The real isp-cli at a pseudo-terminal against the real isp-sim: what it
// does to the terminal while a run goes and what it leaves behind.  Echo is
// off during a run and comes back on every way out (a fatal signal, a stop
// of the job with Ctrl+Z); keys typed during a run answer no later question;
// the progress line is shown in interactive runs too, on the terminal only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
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
using test::TerminalSession;

constexpr int kLimit = 120;

// A port folder with COM7 linked to the station's device.
struct Bench {
    explicit Bench(std::vector<std::string> sim, const Bytes& olderProgram = Bytes())
        : program(HeaderProgram(ImageKind::Kind56K, 13, "1.05 2010-01-01", 51)),
          older(olderProgram.empty() ? HeaderProgram(ImageKind::Kind56K, 13, "1.04 2009-01-01", 52)
                                     : olderProgram),
          station(sim, older) {
        char pattern[] = "/tmp/isp-cli-ports-XXXXXX";
        if (::mkdtemp(pattern)) ports = pattern;
        ::symlink(station.sim.Link().c_str(), (ports + "/COM7").c_str());
    }
    ~Bench() {
        ::unlink((ports + "/COM7").c_str());
        ::rmdir(ports.c_str());
    }
    bool Holds(const Bytes& expected, ImageKind kind = ImageKind::Kind56K, uint8_t device = 13) {
        std::string why;
        const bool holds = HoldsProgram(station.StopAndDump(), expected, kind, device, why);
        EXPECT_TRUE(holds) << why;
        return holds;
    }

    Bytes program, older;
    Station station;
    std::string ports;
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
                            bench.ports);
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

// A job-control shell in miniature: the program runs as the foreground job
// of a terminal session whose leader waits for it, so that the terminal's
// Ctrl+Z stops it (a job with no parent in its session would not stop).
class JobAtTerminal {
  public:
    JobAtTerminal(const std::string& program, const std::vector<std::string>& args,
                  const std::string& portDir) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        const std::string slave = ::ptsname(master_);
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> rawArgs;
        for (auto& a : argv) rawArgs.push_back(&a[0]);
        rawArgs.push_back(nullptr);
        const std::string portEntry = "ISP_PORT_DIR=" + portDir;
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("ISP_PORT_DIR=", 0) != 0) env.push_back(*e);
        env.push_back(const_cast<char*>(portEntry.c_str()));
        env.push_back(nullptr);
        const int nullOut = ::open("/dev/null", O_WRONLY | O_CLOEXEC);

        leader_ = ::fork();
        if (leader_ == 0) {
            ::setsid();
            const int tty = ::open(slave.c_str(), O_RDWR);
            if (tty < 0) ::_exit(126);
            ::ioctl(tty, TIOCSCTTY, 0);
            const pid_t job = ::fork();
            if (job == 0) {
                ::setpgid(0, 0);
                ::dup2(tty, 0);
                ::dup2(nullOut, 1);
                ::dup2(tty, 2);
                ::execve(rawArgs[0], rawArgs.data(), env.data());
                ::_exit(127);
            }
            ::setpgid(job, job);
            // The leader is in the foreground now: it hands the terminal over.
            ::signal(SIGTTOU, SIG_IGN);
            ::tcsetpgrp(tty, job);
            int status = 0;
            while (::waitpid(job, &status, 0) < 0) {
            }
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
        }
        if (nullOut >= 0) ::close(nullOut);
    }
    ~JobAtTerminal() {
        if (job_ > 0) ::kill(job_, SIGKILL);
        if (leader_ > 0) {
            ::kill(leader_, SIGKILL);
            ::waitpid(leader_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }

    // Reads the terminal until text shows, or limitSeconds passed.  Bounds
    // are on the clock: a poll returns at once while the run writes, so a
    // count of polls would run out long before the run ends.
    bool Await(const std::string& text, int limitSeconds) {
        for (const auto end = Deadline(limitSeconds); Clock::now() < end;) {
            if (terminal.find(text) != std::string::npos) return true;
            Read(100);
        }
        return terminal.find(text) != std::string::npos;
    }
    void Read(int waitMs) {
        pollfd p{master_, POLLIN, 0};
        char buffer[4096];
        if (::poll(&p, 1, waitMs) > 0 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) terminal.append(buffer, static_cast<std::size_t>(n));
        }
        if (job_ <= 0) {
            const pid_t group = ::tcgetpgrp(master_);
            if (group > 0 && group != leader_) job_ = group;
        }
    }
    void Type(const std::string& keys) {
        if (::write(master_, keys.data(), keys.size()) < 0) return;
    }
    bool EchoOn() const {
        termios settings{};
        return ::tcgetattr(master_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }
    // Polls (reading the terminal) until done() holds or limitSeconds passed.
    template <typename Done>
    bool Until(Done done, int limitSeconds) {
        for (const auto end = Deadline(limitSeconds); Clock::now() < end;) {
            if (done()) return true;
            Read(100);
        }
        return done();
    }
    int Finish(int limitSeconds) {
        int status = 0;
        for (const auto end = Deadline(limitSeconds); Clock::now() < end;) {
            if (::waitpid(leader_, &status, WNOHANG) == leader_) {
                leader_ = -1;
                job_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            Read(100);
        }
        return -1;
    }
    pid_t Job() const { return job_; }

    std::string terminal;

  private:
    using Clock = std::chrono::steady_clock;
    static Clock::time_point Deadline(int limitSeconds) {
        return Clock::now() + std::chrono::seconds(limitSeconds);
    }

    int master_ = -1;
    pid_t leader_ = -1;
    pid_t job_ = -1;
};

// Ctrl+Z in the middle of programming: while the job is stopped the shell
// has its terminal as it was (echo on); continued, echo is off again and the
// update completes.
TEST(TerminalState, CtrlZGivesTheTerminalBackUntilTheJobContinues) {
    Bench bench(DeviceOnWire());
    ASSERT_TRUE(bench.station.Ready());
    JobAtTerminal cli(bench.station.Delivery({bench.program}, ISP_PROGRAM), {"7", "FULLAUTO"},
                      bench.ports);
    ASSERT_TRUE(cli.Await("Programming", kLimit)) << cli.terminal;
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
    TerminalSession cli(bench.station.Delivery({bench.program}, ISP_PROGRAM), {"7"}, bench.ports);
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
            bench.ports);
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
