// The station on a terminal: a pseudo-terminal of 80 columns as its standard
// output, the table redrawn in place, its last drawing showing every row's
// result; colour only without NO_COLOR.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <regex>

#include "programs.h"
#include "station.h"

namespace isp::e2e {
namespace {

struct TerminalRun {
    int code = -1;
    std::string screen;  // everything written to the terminal
};

// Runs program with args on a new pseudo-terminal of 80 x 24 for at most
// limitSeconds.  Without answers standard input reads nothing (/dev/null);
// with answers it is the terminal too, and each answer is typed once prompt
// has appeared once more.
TerminalRun RunOnTerminal(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::string>& settings, int limitSeconds,
                          const std::vector<std::string>& answers = {},
                          const std::string& prompt = std::string()) {
    TerminalRun run;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> rawArgs;
    for (auto& a : argv) rawArgs.push_back(&a[0]);
    rawArgs.push_back(nullptr);
    std::vector<std::string> env = settings;
    for (char** e = environ; *e; ++e) env.push_back(*e);  // the first of a name wins
    std::vector<char*> rawEnv;
    for (auto& e : env) rawEnv.push_back(&e[0]);
    rawEnv.push_back(nullptr);
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return run;
    if (pid == 0) {
        if (answers.empty()) ::dup2(::open("/dev/null", O_RDONLY), 0);
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(rawArgs[0], rawArgs.data(), rawEnv.data());
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    int status = 0;
    std::size_t answered = 0;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        char buffer[4096];
        if (::poll(&p, 1, 100) > 0) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) {
                run.screen.append(buffer, static_cast<std::size_t>(n));
                int prompts = 0;
                for (std::size_t at = run.screen.find(prompt);
                     !prompt.empty() && at != std::string::npos;
                     at = run.screen.find(prompt, at + 1))
                    ++prompts;
                if (answered < answers.size() && prompts > static_cast<int>(answered)) {
                    const std::string& answer = answers[answered++];
                    [[maybe_unused]] const ssize_t written =
                        ::write(master, answer.data(), answer.size());
                }
                continue;
            }
            if (n <= 0 && ::waitpid(pid, &status, WNOHANG) == pid) break;  // EIO: it ended
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
    }
    ::close(master);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The table as last drawn: the lines after the last move of the cursor up
// over the table.
std::vector<std::string> LastDrawing(const std::string& screen) {
    std::size_t start = 0;
    for (std::size_t at = screen.find("\x1b["); at != std::string::npos;
         at = screen.find("\x1b[", at + 2)) {
        std::size_t end = at + 2;
        while (end < screen.size() && std::isdigit(static_cast<unsigned char>(screen[end]))) ++end;
        if (end > at + 2 && end < screen.size() && screen[end] == 'A') start = end + 1;
    }
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = start; i < screen.size(); ++i) {
        if (screen[i] == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (screen[i] != '\r') {
            line += screen[i];
        }
    }
    return lines;
}

TEST(StationTable, OnATerminalTheLastDrawingShowsEveryResult) {
    for (const bool noColour : {false, true}) {
        SCOPED_TRACE(noColour ? "NO_COLOR" : "colour");
        Station first({"--device", "13", "--kind", "56K"});
        Station second({"--device", "5", "--kind", "56K"});
        ASSERT_TRUE(first.Ready() && second.Ready());
        ::symlink(second.sim.Link().c_str(), first.sim.Path("COM8").c_str());
        const Bytes program = HeaderProgram(ImageKind::Kind56K, 13, "1.09 2012-05-06", 61);
        std::vector<std::string> settings{"ISP_PORT_DIR=" + first.sim.Folder(), "TERM=xterm"};
        if (noColour) settings.push_back("NO_COLOR=1");
        const TerminalRun run = RunOnTerminal(first.Delivery({program}, ISP_CLI_PROGRAM),
                                              {"7,8", "FULLAUTO"}, settings, 120);
        EXPECT_EQ(run.code, 3) << run.screen;
        const std::vector<std::string> last = LastDrawing(run.screen);
        const std::string colourOn = noColour ? "" : "\x1b\\[3[12]m";
        const std::string colourOff = noColour ? "" : "\x1b\\[0m";
        const std::regex finished("COM7 .* 0:0[0-9] " + colourOn + "finished" + colourOff + ".*");
        const std::regex noIsp("COM8 .* 0:0[0-9] " + colourOn + "no ISP mode" + colourOff + ".*");
        ASSERT_GE(last.size(), 3u) << run.screen;
        EXPECT_TRUE(std::regex_match(last[1], finished)) << last[1];
        EXPECT_TRUE(std::regex_match(last[2], noIsp)) << last[2];
        // Both rows name the program their run loaded, as far as 80 columns
        // leave room for it.
        EXPECT_TRUE(std::regex_match(last[1], std::regex("COM7 +Detector.*"))) << last[1];
        EXPECT_TRUE(std::regex_match(last[2], std::regex("COM8 +Detector.*"))) << last[2];
        EXPECT_EQ(run.screen.find("\x1b[32m") != std::string::npos, !noColour);
        // The table, not the lines: no port's log line stands prefixed.
        EXPECT_EQ(run.screen.find("COM7:  Erasing"), std::string::npos) << run.screen;
        EXPECT_NE(run.screen.find("Batch 1: 1 finished, 1 no ISP mode;"), std::string::npos);
    }
}

// An operator at the station's terminal: Enter runs the next batch, q ends
// the station with the last batch's exit code.
TEST(StationTable, TheOperatorAsksForTheNextBatchAndEnds) {
    Station device({"--device", "13", "--kind", "56K"});
    ASSERT_TRUE(device.Ready());
    const Bytes program = HeaderProgram(ImageKind::Kind56K, 13, "1.09 2012-05-06", 62);
    const TerminalRun run =
        RunOnTerminal(device.Delivery({program}, ISP_CLI_PROGRAM), {"7,8", "FULLAUTO"},
                      {"ISP_PORT_DIR=" + device.sim.Folder(), "TERM=xterm", "NO_COLOR=1"}, 120,
                      {"\r", "q\r"}, "Next batch? [Enter/q]");
    EXPECT_EQ(run.code, 2) << run.screen;  // COM8 is missing: 2 in each batch
    EXPECT_NE(run.screen.find("Batch 1: 1 finished, 1 port failed;"), std::string::npos)
        << run.screen;
    EXPECT_NE(run.screen.find("Batch 2: 1 the same, 1 port failed;"), std::string::npos)
        << run.screen;
    EXPECT_EQ(run.screen.find("Batch 3"), std::string::npos) << run.screen;
}

}  // namespace
}  // namespace isp::e2e
