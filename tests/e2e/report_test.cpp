// The report line of ISP_REPORT and the progress line, end to end: the real
// isp program against the real isp-sim.  Each report line is read back with
// a strict JSON reader, so a line that is not standard JSON fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>

#include "programs.h"
#include "station.h"

namespace isp::e2e {
namespace {

// A field of a JSON object; null when it is missing.
nlohmann::json Field(const nlohmann::json& object, const std::string& key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nlohmann::json(nullptr) : *found;
}

std::string Text(const nlohmann::json& value) {
    return value.is_string() ? value.get<std::string>() : std::string();
}

double Number(const nlohmann::json& value) {
    return value.is_number() ? value.get<double>() : 0;
}

std::vector<std::string> FileLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The report file's lines, each read as JSON (strict: trailing bytes too
// make a line no JSON).  The report's texts are ASCII: no escape names a
// character beyond it.
std::vector<nlohmann::json> ReportLines(const std::string& path) {
    const std::regex beyondAscii(R"(\\u(?!00[0-7]))");
    std::vector<nlohmann::json> report;
    for (const std::string& line : FileLines(path)) {
        const nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
        EXPECT_FALSE(value.is_discarded()) << "not JSON: " << line;
        EXPECT_FALSE(std::regex_search(line, beyondAscii)) << line;
        EXPECT_TRUE(value.is_object()) << line;
        report.push_back(value);
    }
    return report;
}

// ISP_REPORT for the isp programs this test starts (they inherit it).
class ReportFile {
  public:
    explicit ReportFile(const std::string& path) : path_(path) {
        ::setenv("ISP_REPORT", path.c_str(), 1);
    }
    ~ReportFile() { ::unsetenv("ISP_REPORT"); }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

const char* const kPhases[] = {"entry",       "handshake",   "version_check", "erase",
                               "blank_check", "programming", "verify",        "closing"};

// The fields every line has, of the right type.
void ExpectShape(const nlohmann::json& line) {
    EXPECT_TRUE(std::regex_match(Text(Field(line, "start")),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
        << Text(Field(line, "start"));
    EXPECT_TRUE(Field(line, "result").is_number());
    EXPECT_TRUE(Field(line, "result_meaning").is_string());
    EXPECT_TRUE(Field(line, "blocks_written").is_number());
    for (const char* key : {"port", "device_code", "device_name", "file_version", "device_version",
                            "module_version", "reason"})
        EXPECT_TRUE(line.contains(key)) << key;
    const nlohmann::json phases = Field(line, "phases_ms");
    EXPECT_TRUE(phases.is_object());
    EXPECT_EQ(phases.size(), std::size(kPhases));
    for (const char* phase : kPhases) {
        EXPECT_TRUE(Field(phases, phase).is_number()) << phase;
        EXPECT_GE(Number(Field(phases, phase)), 0) << phase;
    }
}

// The blocks an update of the kind writes: those of its written part that
// are not all 0xFF (the erase leaves those as they are).
int BlocksToWrite(const Bytes& program, ImageKind kind) {
    const WrittenRange range = WrittenPart(kind);
    int blocks = 0;
    for (std::size_t at = range.first; at < range.end; at += 128)
        if (program.substr(at, 128).find_first_not_of('\xFF') != std::string::npos) ++blocks;
    return blocks;
}

bool HasProgressLine(const std::string& output) {
    return output.find('\r') != std::string::npos || output.find("\x1b[") != std::string::npos;
}

// An update and then the same program: one line each, with what was found
// and done.  Standard error is a pipe here, so no progress line appears.
TEST(Report, AnUpdateAndThenTheSameProgramAppendOneLineEach) {
    const Bytes program = HeaderProgram(ImageKind::Kind56K, 13, "1.05 2010-01-01", 21);
    const Bytes older = HeaderProgram(ImageKind::Kind56K, 13, "1.04 2009-01-01", 22);
    Station station(LateFirstAnswer({"--device", "13", "--kind", "56K"}), older);
    ASSERT_TRUE(station.Ready());
    ReportFile report(station.sim.Path("report.jsonl"));
    const std::string delivery = station.Delivery({program});

    const IspOutcome first = station.Run(delivery);
    EXPECT_EQ(first.code, 6) << first.output;
    const IspOutcome second = station.Run(delivery);
    EXPECT_EQ(second.code, 5) << second.output;

    const std::vector<nlohmann::json> lines = ReportLines(report.Path());
    ASSERT_EQ(lines.size(), 2u);
    for (const nlohmann::json& line : lines) {
        ExpectShape(line);
        EXPECT_EQ(Text(Field(line, "port")), "COM7");
        EXPECT_EQ(Number(Field(line, "device_code")), 13);
        EXPECT_EQ(Text(Field(line, "device_name")), "Detector test rig");
        EXPECT_EQ(Text(Field(line, "file_version")), "1.05 2010-01-01");
        EXPECT_TRUE(
            std::regex_match(Text(Field(line, "module_version")), std::regex(R"(\d\.\d\d)")))
            << Text(Field(line, "module_version"));
        EXPECT_TRUE(Field(line, "reason").is_null());
    }
    const nlohmann::json& updated = lines[0];
    EXPECT_EQ(Number(Field(updated, "result")), 6);
    EXPECT_EQ(Text(Field(updated, "result_meaning")), "finished");
    EXPECT_EQ(Text(Field(updated, "device_version")), "1.04 2009-01-01");
    EXPECT_EQ(Number(Field(updated, "blocks_written")), BlocksToWrite(program, ImageKind::Kind56K));
    // Writing and reading back every block takes time on any machine; the
    // erase and the blank check are one or two exchanges each and may end
    // within the millisecond they began.
    for (const char* phase : {"programming", "verify"})
        EXPECT_GT(Number(Field(Field(updated, "phases_ms"), phase)), 0) << phase;
    for (const char* phase : {"erase", "blank_check"})
        EXPECT_GE(Number(Field(Field(updated, "phases_ms"), phase)), 0) << phase;

    const nlohmann::json& same = lines[1];
    EXPECT_EQ(Number(Field(same, "result")), 5);
    EXPECT_EQ(Text(Field(same, "result_meaning")), "device already holds the program");
    EXPECT_EQ(Text(Field(same, "device_version")), "1.05 2010-01-01");
    EXPECT_EQ(Number(Field(same, "blocks_written")), 0);
    EXPECT_EQ(Number(Field(Field(same, "phases_ms"), "programming")), 0);

    // Nothing of the report or of the progress line on the log's outputs.
    for (const IspOutcome* out : {&first, &second}) {
        EXPECT_FALSE(out->Has("phases_ms")) << out->output;
        EXPECT_FALSE(HasProgressLine(out->output)) << out->output;
    }
}

// Runs that end early say how far they got and why.
TEST(Report, EarlyEndsNameTheirReason) {
    struct Case {
        const char* name;
        std::vector<std::string> sim;
        uint8_t device;
        std::vector<std::string> args;
        int result;
        const char* reason;
        const char* port;
    };
    const Case cases[] = {
        {"no device answers",
         {"--device", "5", "--kind", "56K"},
         13,
         {"7", "FULLAUTO"},
         3,
         "device did not enter ISP mode",
         "COM7"},
        {"missing port",
         {"--device", "13", "--kind", "56K"},
         13,
         {"8", "FULLAUTO"},
         2,
         "port did not open",
         "COM8"},
        {"no module update program",
         {"--device", "40", "--kind", "120K", "--module-version", "108"},
         40,
         {"7", "FULLAUTO"},
         4,
         "module update program missing",
         "COM7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageKind kind = c.device == 40 ? ImageKind::Kind120K : ImageKind::Kind56K;
        const Bytes program = HeaderProgram(kind, c.device, "1.09 2012-05-06", 23);
        Station station(LateFirstAnswer(c.sim));
        ASSERT_TRUE(station.Ready());
        ReportFile report(station.sim.Path("report.jsonl"));
        const IspOutcome out = station.Run(station.Delivery({program}), c.args, 120);
        EXPECT_EQ(out.code, c.result) << out.output;

        const std::vector<nlohmann::json> lines = ReportLines(report.Path());
        ASSERT_EQ(lines.size(), 1u);
        const nlohmann::json& line = lines[0];
        ExpectShape(line);
        EXPECT_EQ(Number(Field(line, "result")), c.result);
        EXPECT_EQ(Text(Field(line, "reason")), c.reason);
        EXPECT_EQ(Text(Field(line, "port")), c.port);
        EXPECT_EQ(Number(Field(line, "device_code")), c.device);
        EXPECT_EQ(Number(Field(line, "blocks_written")), 0);
        EXPECT_EQ(Number(Field(Field(line, "phases_ms"), "erase")), 0);
    }
}

// Two stations running side by side share one report file: each run adds
// its whole line.  Their runs end at different moments; that the lock alone
// keeps lines whole when writes do meet is shown by the whole-line append's
// own tests (tests/run, tests/posix), which split each line in two writes.
TEST(Report, TwoStationsAppendingToOneFileLeaveTwoWholeLines) {
    Station panel(LateFirstAnswer({"--device", "13", "--kind", "56K"}));
    Station tester(LateFirstAnswer({"--device", "5", "--kind", "28K"}));
    ASSERT_TRUE(panel.Ready() && tester.Ready());
    ReportFile report(panel.sim.Path("shared.jsonl"));
    const std::string panelDelivery =
        panel.Delivery({HeaderProgram(ImageKind::Kind56K, 13, "1.05 2010-01-01", 24)});
    const std::string testerDelivery =
        tester.Delivery({HeaderProgram(ImageKind::Kind28K, 5, "1.05 2010-01-01", 25)});

    IspOutcome panelOut, testerOut;
    std::thread other([&] { testerOut = tester.Run(testerDelivery); });
    panelOut = panel.Run(panelDelivery);
    other.join();
    EXPECT_EQ(panelOut.code, 6) << panelOut.output;
    EXPECT_EQ(testerOut.code, 6) << testerOut.output;

    const std::vector<nlohmann::json> lines = ReportLines(report.Path());
    ASSERT_EQ(lines.size(), 2u);
    std::multiset<double> devices;
    for (const nlohmann::json& line : lines) {
        ExpectShape(line);
        EXPECT_EQ(Number(Field(line, "result")), 6);
        devices.insert(Number(Field(line, "device_code")));
    }
    EXPECT_EQ(devices, (std::multiset<double>{5, 13}));
}

struct TerminalOutcome {
    int code = -1;
    std::string terminal;  // what standard error, a terminal, received
    std::string output;    // standard output
};

// Runs a delivery as Station::Run does, but with standard error on a
// pseudo-terminal as wide as columns.
TerminalOutcome RunOnTerminal(Station& station, const std::string& delivery, int columns) {
    TerminalOutcome out;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return out;
    const std::string slaveName = ::ptsname(master);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    int fds[2];
    if (::pipe(fds) != 0) return out;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY);
        ::ioctl(slave, TIOCSWINSZ, &size);
        ::dup2(fds[1], 1);
        ::dup2(slave, 2);
        ::close(slave);
        ::close(fds[0]);
        ::close(fds[1]);
        ::close(master);
        ::signal(SIGPIPE, SIG_DFL);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("ISP_PORT_DIR", station.sim.Folder().c_str(), 1);
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        ::execl(delivery.c_str(), delivery.c_str(), "7", "FULLAUTO", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    int status = 0;
    bool ended = false, outputOpen = true;
    while (outputOpen || !ended) {
        pollfd p[2] = {{fds[0], POLLIN, 0}, {master, POLLIN, 0}};
        ::poll(p, 2, 100);
        char buffer[4096];
        if (p[0].revents) {
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n > 0) out.output.append(buffer, static_cast<std::size_t>(n));
            if (n <= 0) outputOpen = false;
        }
        if (p[1].revents & POLLIN) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) out.terminal.append(buffer, static_cast<std::size_t>(n));
        }
        if (!ended && ::waitpid(pid, &status, WNOHANG) == pid) ended = true;
        if (!ended && std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
    }
    // What the terminal still holds.
    for (char buffer[4096];;) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        out.terminal.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    ::close(master);
    out.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// With standard error on a terminal and the device's line paced as on the
// wire, the programming shows its percentage, rate and time left on one
// rewritten line, which ends cleared; standard output keeps only the log.
TEST(ProgressLine, OnATerminalOneLineIsRewrittenAndEndsCleared) {
    const Bytes program = HeaderProgram(ImageKind::Kind28K, 5, "1.05 2010-01-01", 26);
    Station station(LateFirstAnswer({"--device", "5", "--kind", "28K", "--wire"}));
    ASSERT_TRUE(station.Ready());
    const TerminalOutcome out = RunOnTerminal(station, station.Delivery({program}), 60);
    EXPECT_EQ(out.code, 6) << out.output;

    EXPECT_TRUE(std::regex_search(
        out.terminal, std::regex(R"(\rProgramming  \d+%  [\d,]+ B/s  \d+:\d\d left\x1b\[K)")))
        << out.terminal;
    // Never a line break, never wider than the terminal allows, cleared at the end.
    EXPECT_EQ(out.terminal.find('\n'), std::string::npos);
    std::istringstream shown(out.terminal);
    for (std::string piece; std::getline(shown, piece, '\r');) {
        const std::size_t end = piece.find("\x1b[K");
        EXPECT_LE(end == std::string::npos ? piece.size() : end, 59u) << piece;
    }
    ASSERT_GE(out.terminal.size(), 4u);
    EXPECT_EQ(out.terminal.substr(out.terminal.size() - 4), "\r\x1b[K");

    EXPECT_NE(out.output.find("program successfully updated"), std::string::npos) << out.output;
    EXPECT_FALSE(HasProgressLine(out.output)) << out.output;
}

}  // namespace
}  // namespace isp::e2e
