// The real isp-cli as an operator uses it at a terminal, against the real
// isp-sim: questions, numbered lists, the port list, and Ctrl+C as Stop and
// as the abandon of a write.  The log (standard output) stays clean of all
// of it.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string_view>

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

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The percentages a progress line on the terminal showed, in order.
std::vector<int> Percentages(std::string_view terminal) {
    std::vector<int> shown;
    const std::regex percent(R"((\d+)%)");
    for (std::cregex_iterator it(terminal.data(), terminal.data() + terminal.size(), percent), end;
         it != end; ++it)
        shown.push_back(std::stoi((*it)[1].str()));
    return shown;
}

// A device 13 (56K) on COM7 holding an older program, and the delivery of
// the newer one on isp-cli.
struct Bench {
    explicit Bench(std::vector<std::string> simOptions = {})
        : program(HeaderProgram(ImageKind::Kind56K, 13, "1.05 2010-01-01", 4)),
          older(HeaderProgram(ImageKind::Kind56K, 13, "1.04 2009-01-01", 5)),
          station(Options(simOptions), older) {
        ports.Link("COM7", station.sim.Link());
        delivery = station.Delivery({program}, ISP_PROGRAM);
    }
    static std::vector<std::string> Options(std::vector<std::string> extra) {
        std::vector<std::string> options{"--device", "13", "--kind", "56K"};
        options.insert(options.end(), extra.begin(), extra.end());
        return options;
    }
    bool Holds(const Bytes& expected) {
        std::string why;
        const bool holds =
            HoldsProgram(station.StopAndDump(), expected, ImageKind::Kind56K, 13, why);
        EXPECT_TRUE(holds) << why;
        return holds;
    }

    Bytes program, older;
    Station station;
    PortFolder ports;
    std::string delivery;
};

TEST(Terminal, ContinueQuestionYesNoAndEmptyAnswer) {
    struct Case {
        const char* typed;
        bool programmed;
    };
    for (const Case& c : {Case{"y\n", true}, Case{"n\n", false}, Case{"\n", false}}) {
        SCOPED_TRACE(c.typed);
        Bench bench;
        ASSERT_TRUE(bench.station.Ready());
        TerminalSession cli(bench.delivery, {"7"}, bench.ports.path);
        ASSERT_TRUE(cli.AwaitTerminal("Continue ? [y/N] ", kLimit)) << cli.terminal;
        cli.Type(c.typed);
        // Either way the device is restarted: 6.
        EXPECT_EQ(cli.Finish(kLimit), 6) << cli.terminal << cli.log;
        EXPECT_EQ(cli.log.find("program successfully updated") != std::string::npos, c.programmed)
            << cli.log;
        // The question went to the terminal, not into the log.
        EXPECT_EQ(cli.log.find("[y/N]"), std::string::npos) << cli.log;
        EXPECT_TRUE(cli.EchoOn());
        bench.Holds(c.programmed ? bench.program : bench.older);
    }
}

// Without a terminal to answer at, the question counts as No, the log says
// so, and the process ends.
TEST(Terminal, WithoutATerminalTheQuestionIsNoAndTheRunEnds) {
    Bench bench;
    ASSERT_TRUE(bench.station.Ready());
    TerminalSession cli(bench.delivery, {"7"}, bench.ports.path,
                        TerminalSession::Start::WithoutTerminalInput);
    EXPECT_EQ(cli.Finish(kLimit), 6) << cli.terminal << cli.log;
    EXPECT_NE(cli.log.find("No (no terminal)"), std::string::npos) << cli.log;
    bench.Holds(bench.older);
}

// A program that names no device: the device list, numbered; a number out of
// range is asked again; the device chosen is programmed.  End of input
// cancels: no usable program.
TEST(Terminal, DeviceChoiceAsANumberedList) {
    const Bytes unnamed = HeaderProgram(ImageKind::Kind56K, 0, "1.05 2010-01-01", 4);
    for (bool choose : {true, false}) {
        SCOPED_TRACE(choose ? "chosen" : "end of input");
        Bench bench;
        ASSERT_TRUE(bench.station.Ready());
        const std::string delivery = bench.station.Delivery({unnamed}, ISP_PROGRAM);
        TerminalSession cli(delivery, {"7"}, bench.ports.path);
        ASSERT_TRUE(cli.AwaitTerminal("Choose device (1-", kLimit)) << cli.terminal;
        std::smatch match;
        ASSERT_TRUE(
            std::regex_search(cli.terminal, match, std::regex(" (\\d+)  Detector test rig")))
            << cli.terminal;
        // A copy: the match points into the terminal's text, which grows.
        const std::string number = match[1].str();
        if (!choose) {
            cli.Type("\x04");
            EXPECT_EQ(cli.Finish(kLimit), 1) << cli.terminal << cli.log;
            continue;
        }
        cli.Type("99\n");
        ASSERT_TRUE(cli.AwaitTerminal("99 is not in the list.", kLimit)) << cli.terminal;
        ASSERT_TRUE(cli.AwaitAfterTyping("Choose device (1-", kLimit)) << cli.terminal;
        cli.Type(number + "\n");
        // Every load of the program asks again, until the run asks to continue.
        int answered = 2;  // the list's first prompt and the one asked again
        while (!cli.AwaitTerminal("Continue ? [y/N] ", 2) && cli.Running()) {
            if (Count(cli.terminal, "Choose device (1-") > answered) {
                ++answered;
                cli.Type(number + "\n");
            }
        }
        ASSERT_TRUE(cli.AwaitTerminal("Continue ? [y/N] ", kLimit)) << cli.terminal;
        cli.Type("y\n");
        EXPECT_EQ(cli.Finish(kLimit), 6) << cli.terminal << cli.log;
        bench.Holds(unnamed);
    }
}

// No arguments: the programs carried, then the port list with the ports
// that do not open marked; such a port is refused, "none" ends the run.
TEST(Terminal, BareCommandLineShowsTheProgramsAndThePortList) {
    Bench bench;
    ASSERT_TRUE(bench.station.Ready());
    bench.ports.Link("COM9", bench.ports.path + "/nothing-here");
    TerminalSession cli(bench.delivery, {}, bench.ports.path);
    ASSERT_TRUE(cli.AwaitTerminal("Port (0-2", kLimit)) << cli.terminal;
    for (const char* line :
         {"This delivery carries one program:", "Detector test rig", "  0  none", "  1  COM7",
          "  2  COM9", "(does not open)", "  s  Slow mode: off", "  r  Restart: off"})
        EXPECT_NE(cli.terminal.find(line), std::string::npos) << line << "\n" << cli.terminal;
    cli.Type("2\n");
    ASSERT_TRUE(cli.AwaitTerminal("COM9 does not open", kLimit)) << cli.terminal;
    ASSERT_TRUE(cli.AwaitAfterTyping("Port (0-2", kLimit)) << cli.terminal;
    cli.Type("1\n");
    ASSERT_TRUE(cli.AwaitTerminal("Continue ? [y/N] ", kLimit)) << cli.terminal;
    cli.Type("y\n");
    EXPECT_EQ(cli.Finish(kLimit), 6) << cli.terminal << cli.log;
    bench.Holds(bench.program);

    Bench again;
    ASSERT_TRUE(again.station.Ready());
    TerminalSession none(again.delivery, {}, again.ports.path);
    ASSERT_TRUE(none.AwaitTerminal("Port (0-1", kLimit)) << none.terminal;
    none.Type("0\n");
    EXPECT_EQ(none.Finish(kLimit), 0) << none.terminal << none.log;
}

// A program whose header's free text holds a C1 control, raw and in its
// UTF-8 form: the program list on the terminal and the log on standard
// output show each as '?'.
TEST(Terminal, HeaderTextControlsReachNeitherTheTerminalNorTheLogRaw) {
    Bench bench;
    ASSERT_TRUE(bench.station.Ready());
    const Bytes texts = HeaderProgram(ImageKind::Kind56K, 13, "1.05 2010-01-01", 4,
                                      "a\x9b"
                                      "1m b\xc2\x9b"
                                      "2J");
    TerminalSession cli(bench.station.Delivery({texts}, ISP_PROGRAM), {}, bench.ports.path);
    ASSERT_TRUE(cli.AwaitTerminal("Port (0-1", kLimit)) << cli.terminal;
    EXPECT_NE(cli.terminal.find("Detector test rig"), std::string::npos) << cli.terminal;
    cli.Type("1\n");
    ASSERT_TRUE(cli.AwaitTerminal("Continue ? [y/N] ", kLimit)) << cli.terminal;
    cli.Type("n\n");
    EXPECT_EQ(cli.Finish(kLimit), 6) << cli.terminal << cli.log;
    const std::string shown = "1.05 2010-01-01 a?1m b?2J";
    const std::string raw = "\x9b";
    for (const std::string* output : {&cli.terminal, &cli.log}) {
        EXPECT_NE(output->find(shown), std::string::npos) << *output;
        EXPECT_EQ(output->find(raw), std::string::npos) << *output;
    }
    bench.Holds(bench.older);
}

// A device that waits for its service function: Ctrl+C ends the wait as the
// Stop command does (3), in an interactive and in an unattended run alike;
// SIGTERM does the same.
TEST(Terminal, StopKeyWhileWaitingForIspMode) {
    struct Case {
        std::vector<std::string> args;
        bool terminalKey;  // Ctrl+C typed, else SIGTERM
    };
    for (const Case& c :
         {Case{{"7"}, true}, Case{{"7", "FULLAUTO"}, true}, Case{{"7", "AUTO"}, false}}) {
        SCOPED_TRACE(c.args.size() == 1 ? "interactive" : c.args[1]);
        const Bytes program = HeaderProgram(ImageKind::Kind28K, 4, "1.05 2010-01-01", 4);
        Station station({"--device", "4", "--kind", "28K"});
        ASSERT_TRUE(station.Ready());
        PortFolder ports;
        ports.Link("COM7", station.sim.Link());
        TerminalSession cli(station.Delivery({program}, ISP_PROGRAM), c.args, ports.path);
        ASSERT_TRUE(cli.AwaitTerminal("run service function", kLimit)) << cli.terminal;
        if (c.terminalKey) {
            cli.Type("\x03");
        } else {
            cli.Signal(SIGTERM);
        }
        EXPECT_EQ(cli.Finish(30), 3) << cli.terminal << cli.log;
        EXPECT_TRUE(cli.EchoOn());
        EXPECT_TRUE(station.PortFree());
    }
}

// During programming the first Ctrl+C only warns; the second abandons: the
// port is closed, the exit code is 4, no success line, the terminal echoes
// again.
TEST(Terminal, DoubleStopKeyDuringProgrammingAbandons) {
    Bench bench({"--wire"});  // a line at its real speed: programming takes a while
    ASSERT_TRUE(bench.station.Ready());
    TerminalSession cli(bench.delivery, {"7", "FULLAUTO"}, bench.ports.path);
    ASSERT_TRUE(cli.AwaitTerminal("Programming", kLimit)) << cli.terminal;
    cli.Type("\x03");
    ASSERT_TRUE(cli.AwaitTerminal("Press Ctrl+C again to abandon it.", 10)) << cli.terminal;
    // The write goes on after the warning: the progress line shows a higher
    // percentage than the one it showed then.
    const std::size_t warned = cli.terminal.size();
    const std::vector<int> shown = Percentages(cli.terminal);
    const int before = shown.empty() ? -1 : shown.back();
    ASSERT_TRUE(cli.AwaitTerminalWhere(
        warned,
        [before](std::string_view later) {
            for (int percent : Percentages(later))
                if (percent > before) return true;
            return false;
        },
        30))
        << before << "%, then " << cli.terminal.substr(warned);
    EXPECT_TRUE(cli.Running());
    EXPECT_FALSE(cli.EchoOn());  // typed keys stay off the screen while it writes
    cli.Type("\x03");
    EXPECT_EQ(cli.Finish(30), 4) << cli.terminal << cli.log;
    EXPECT_NE(cli.terminal.find("Abandoned"), std::string::npos) << cli.terminal;
    EXPECT_EQ(cli.log.find("program successfully updated"), std::string::npos) << cli.log;
    EXPECT_EQ(cli.log.find("Abandoned"), std::string::npos) << cli.log;
    EXPECT_TRUE(bench.station.PortFree());
    EXPECT_TRUE(cli.EchoOn());
}

}  // namespace
}  // namespace isp::cli
