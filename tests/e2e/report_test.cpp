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
#include <regex>
#include <sstream>
#include <thread>

#include "programs.h"
#include "station.h"

namespace isp::e2e {
namespace {

// One JSON value, as far as the report needs it.
struct Json {
    enum Type { Null, Bool, Number, String, Object, Array } type = Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::map<std::string, Json> members;
    std::vector<Json> items;

    bool Has(const std::string& key) const { return members.count(key) != 0; }
    const Json& operator[](const std::string& key) const {
        static const Json missing;
        auto it = members.find(key);
        return it == members.end() ? missing : it->second;
    }
};

// A strict reader of RFC 8259 JSON text; false on anything else (trailing
// bytes included).
class JsonReader {
  public:
    explicit JsonReader(const std::string& text) : s_(text) {}
    bool Read(Json& value) {
        if (!Value(value)) return false;
        Blanks();
        return at_ == s_.size();
    }

  private:
    void Blanks() {
        while (at_ < s_.size() &&
               (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r'))
            ++at_;
    }
    bool Take(char c) {
        Blanks();
        if (at_ < s_.size() && s_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool Word(const char* word) {
        const std::string w(word);
        if (s_.compare(at_, w.size(), w) != 0) return false;
        at_ += w.size();
        return true;
    }
    bool Value(Json& v) {
        Blanks();
        if (at_ >= s_.size()) return false;
        const char c = s_[at_];
        if (c == '{') return ObjectValue(v);
        if (c == '[') return ArrayValue(v);
        if (c == '"') {
            v.type = Json::String;
            return StringValue(v.text);
        }
        if (Word("null")) return v.type = Json::Null, true;
        if (Word("true")) return v.type = Json::Bool, v.boolean = true, true;
        if (Word("false")) return v.type = Json::Bool, v.boolean = false, true;
        return NumberValue(v);
    }
    bool ObjectValue(Json& v) {
        v.type = Json::Object;
        ++at_;
        if (Take('}')) return true;
        do {
            Blanks();
            std::string key;
            if (!StringValue(key) || !Take(':')) return false;
            if (!Value(v.members[key])) return false;
        } while (Take(','));
        return Take('}');
    }
    bool ArrayValue(Json& v) {
        v.type = Json::Array;
        ++at_;
        if (Take(']')) return true;
        do {
            v.items.emplace_back();
            if (!Value(v.items.back())) return false;
        } while (Take(','));
        return Take(']');
    }
    bool StringValue(std::string& out) {
        if (at_ >= s_.size() || s_[at_] != '"') return false;
        for (++at_; at_ < s_.size(); ++at_) {
            const unsigned char c = static_cast<unsigned char>(s_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20) return false;  // control characters must be escaped
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (++at_ >= s_.size()) return false;
            switch (s_[at_]) {
                case '"':
                case '\\':
                case '/':
                    out += s_[at_];
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    if (at_ + 4 >= s_.size()) return false;
                    const std::string hex = s_.substr(at_ + 1, 4);
                    if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                        return false;
                    const unsigned code = std::stoul(hex, nullptr, 16);
                    if (code >= 0x80) return false;  // the report's texts are ASCII
                    out += static_cast<char>(code);
                    at_ += 4;
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }
    bool NumberValue(Json& v) {
        static const std::regex number(R"(-?(0|[1-9]\d*)(\.\d+)?([eE][+-]?\d+)?)");
        std::smatch m;
        const std::string rest = s_.substr(at_);
        if (!std::regex_search(rest, m, number, std::regex_constants::match_continuous))
            return false;
        v.type = Json::Number;
        v.number = std::stod(m.str());
        at_ += m.length();
        return true;
    }

    const std::string& s_;
    std::size_t at_ = 0;
};

std::vector<std::string> FileLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The report file's lines, each read as JSON.
std::vector<Json> ReportLines(const std::string& path) {
    std::vector<Json> report;
    for (const std::string& line : FileLines(path)) {
        Json value;
        EXPECT_TRUE(JsonReader(line).Read(value)) << "not JSON: " << line;
        EXPECT_EQ(value.type, Json::Object) << line;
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
void ExpectShape(const Json& line) {
    EXPECT_TRUE(
        std::regex_match(line["start"].text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
        << line["start"].text;
    EXPECT_EQ(line["result"].type, Json::Number);
    EXPECT_EQ(line["result_meaning"].type, Json::String);
    EXPECT_EQ(line["blocks_written"].type, Json::Number);
    for (const char* key : {"port", "device_code", "device_name", "file_version", "device_version",
                            "module_version", "reason"})
        EXPECT_TRUE(line.Has(key)) << key;
    const Json& phases = line["phases_ms"];
    EXPECT_EQ(phases.members.size(), std::size(kPhases));
    for (const char* phase : kPhases) {
        EXPECT_EQ(phases[phase].type, Json::Number) << phase;
        EXPECT_GE(phases[phase].number, 0) << phase;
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

    const std::vector<Json> lines = ReportLines(report.Path());
    ASSERT_EQ(lines.size(), 2u);
    for (const Json& line : lines) {
        ExpectShape(line);
        EXPECT_EQ(line["port"].text, "COM7");
        EXPECT_EQ(line["device_code"].number, 13);
        EXPECT_EQ(line["device_name"].text, "Detector test rig");
        EXPECT_EQ(line["file_version"].text, "1.05 2010-01-01");
        EXPECT_TRUE(std::regex_match(line["module_version"].text, std::regex(R"(\d\.\d\d)")))
            << line["module_version"].text;
        EXPECT_EQ(line["reason"].type, Json::Null);
    }
    const Json& updated = lines[0];
    EXPECT_EQ(updated["result"].number, 6);
    EXPECT_EQ(updated["result_meaning"].text, "finished");
    EXPECT_EQ(updated["device_version"].text, "1.04 2009-01-01");
    EXPECT_EQ(updated["blocks_written"].number, BlocksToWrite(program, ImageKind::Kind56K));
    // Writing and reading back every block takes time on any machine; the
    // erase and the blank check are one or two exchanges each and may end
    // within the millisecond they began.
    for (const char* phase : {"programming", "verify"})
        EXPECT_GT(updated["phases_ms"][phase].number, 0) << phase;
    for (const char* phase : {"erase", "blank_check"})
        EXPECT_GE(updated["phases_ms"][phase].number, 0) << phase;

    const Json& same = lines[1];
    EXPECT_EQ(same["result"].number, 5);
    EXPECT_EQ(same["result_meaning"].text, "device already holds the program");
    EXPECT_EQ(same["device_version"].text, "1.05 2010-01-01");
    EXPECT_EQ(same["blocks_written"].number, 0);
    EXPECT_EQ(same["phases_ms"]["programming"].number, 0);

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

        const std::vector<Json> lines = ReportLines(report.Path());
        ASSERT_EQ(lines.size(), 1u);
        const Json& line = lines[0];
        ExpectShape(line);
        EXPECT_EQ(line["result"].number, c.result);
        EXPECT_EQ(line["reason"].text, c.reason);
        EXPECT_EQ(line["port"].text, c.port);
        EXPECT_EQ(line["device_code"].number, c.device);
        EXPECT_EQ(line["blocks_written"].number, 0);
        EXPECT_EQ(line["phases_ms"]["erase"].number, 0);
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

    const std::vector<Json> lines = ReportLines(report.Path());
    ASSERT_EQ(lines.size(), 2u);
    std::multiset<double> devices;
    for (const Json& line : lines) {
        ExpectShape(line);
        EXPECT_EQ(line["result"].number, 6);
        devices.insert(line["device_code"].number);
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
