// The event stream of a console run (ISP_EVENTS), read back as JSON: into a
// file, and into a FIFO that a reader holds open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "programs.h"
#include "station.h"

namespace isp::e2e {
namespace {

std::vector<nlohmann::json> Events(const std::string& text) {
    std::vector<nlohmann::json> events;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        events.push_back(nlohmann::json::parse(line, nullptr, false));
        EXPECT_FALSE(events.back().is_discarded()) << line;
    }
    return events;
}

std::string ReadAll(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY);
    char buffer[65536];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    if (fd >= 0) ::close(fd);
    return text;
}

// Reads a FIFO until the end event's line came, for at most two minutes.
std::string ReadUntilEnd(int fd) {
    std::string text;
    char buffer[65536];
    for (int waits = 0; waits < 1200 && text.find("\"event\":\"end\"") == std::string::npos;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) {
            ++waits;
            continue;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// One complete run: a start and an end with the run's exit code under one
// run id, every event of the run naming the port, the log's lines and
// statuses in order, the percents rising to 100, the sequence numbers rising.
void ExpectCompleteRun(const std::vector<nlohmann::json>& events, int exitCode) {
    ASSERT_FALSE(events.empty());
    std::string runId;
    int starts = 0, ends = 0, lastPercent = -1;
    uint64_t lastSequence = 0;
    std::vector<std::string> lines, statuses, programs;
    for (const nlohmann::json& event : events) {
        ASSERT_TRUE(event.is_object()) << event;
        EXPECT_EQ(event.value("version", 0), 1) << event;
        EXPECT_TRUE(event["time"].is_string()) << event;
        const uint64_t sequence = event.value("sequence", uint64_t{0});
        EXPECT_GT(sequence, lastSequence) << event;
        lastSequence = sequence;
        const std::string kind = event.value("event", "");
        if (kind == "start") {
            ++starts;
            runId = event["run"].get<std::string>();
        }
        if (runId.empty()) continue;  // the start-up's log, before the run
        EXPECT_EQ(event["run"], runId) << event;
        EXPECT_EQ(event["port"], "COM7") << event;
        if (kind == "end") {
            ++ends;
            EXPECT_EQ(event["exit_code"], exitCode) << event;
        } else if (kind == "line") {
            lines.push_back(event["text"].get<std::string>());
        } else if (kind == "status") {
            statuses.push_back(event["text"].get<std::string>());
        } else if (kind == "progress") {
            const int percent = event["percent"].get<int>();
            EXPECT_TRUE(percent >= 0 && percent <= 100) << event;
            lastPercent = percent;
            // Where the bar stands, in the step's own units.
            const int64_t position = event.value("position", int64_t{-1});
            const int64_t total = event.value("total", int64_t{-1});
            EXPECT_TRUE(position >= 0 && position <= total) << event;
            EXPECT_EQ(position * 100 / total, percent) << event;
        } else if (kind == "program") {
            programs.push_back(event["text"].get<std::string>());
        } else {
            EXPECT_TRUE(kind == "start" || kind == "clear") << event;
        }
    }
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(events.back()["event"], "end");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Starting ISP mode");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Programming"), lines.end());
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "program successfully updated"),
              statuses.end());
    EXPECT_EQ(lastPercent, 100);
    // The program it loaded, by the window's label: device, then version.
    EXPECT_EQ(programs, std::vector<std::string>{"Detector test rig\r\n v1.09 2012-05-06"});
}

TEST(Events, AConsoleRunWritesItsLogAsJsonLinesToAFileAndAFifo) {
    const Bytes program = HeaderProgram(ImageKind::Kind56K, 13, "1.09 2012-05-06", 51);
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "file");
        Station station({"--device", "13", "--kind", "56K"});
        ASSERT_TRUE(station.Ready());
        const std::string path = station.sim.Path("events");
        std::string read;
        std::thread reader;
        if (fifo) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            // Open for reading and writing: a reader from now on, and no end
            // of file before the run's end event.
            const int fd = ::open(path.c_str(), O_RDWR);
            ASSERT_GE(fd, 0);
            reader = std::thread([&read, fd] { read = ReadUntilEnd(fd); });
        }
        ::setenv("ISP_EVENTS", path.c_str(), 1);
        const IspOutcome out = station.Run(station.Delivery({program}, ISP_CLI_PROGRAM));
        ::unsetenv("ISP_EVENTS");
        if (reader.joinable()) reader.join();
        if (!fifo) read = ReadAll(path);
        EXPECT_EQ(out.code, 6) << out.output;
        ExpectCompleteRun(Events(read), 6);
    }
}

#ifdef ISP_WINDOW_PROGRAM
// The window program, drawn off screen, writes the same stream.
TEST(Events, AWindowRunWritesItsLogAsJsonLines) {
    Station station({"--device", "13", "--kind", "56K"});
    ASSERT_TRUE(station.Ready());
    const std::string path = station.sim.Path("events");
    ::setenv("ISP_EVENTS", path.c_str(), 1);
    const Bytes program = HeaderProgram(ImageKind::Kind56K, 13, "1.09 2012-05-06", 53);
    const IspOutcome out = station.Run(station.Delivery({program}, ISP_WINDOW_PROGRAM));
    ::unsetenv("ISP_EVENTS");
    EXPECT_EQ(out.code, 6) << out.output;
    ExpectCompleteRun(Events(ReadAll(path)), 6);
}
#endif

// A FIFO nobody reads is never waited on: the run goes on without events.
TEST(Events, AFifoWithoutAReaderDoesNotHoldTheRun) {
    Station station({"--device", "13", "--kind", "56K"});
    ASSERT_TRUE(station.Ready());
    const std::string path = station.sim.Path("events");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    ::setenv("ISP_EVENTS", path.c_str(), 1);
    const Bytes program = HeaderProgram(ImageKind::Kind56K, 13, "1.09 2012-05-06", 52);
    const IspOutcome out =
        station.Run(station.Delivery({program}, ISP_CLI_PROGRAM), {"7", "FULLAUTO"}, 120);
    ::unsetenv("ISP_EVENTS");
    EXPECT_EQ(out.code, 6) << out.output;
    EXPECT_TRUE(out.Has("events not written to " + path + ": nobody reads the FIFO")) << out.output;
}

}  // namespace
}  // namespace isp::e2e
