// isp-cli as a station: four emulated devices on four ports programmed by one
// command line, each port's run a child of the station.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "programs.h"
#include "station.h"

namespace isp::e2e {
namespace {

// Four devices reached as COM7 to COM10 through the first one's port folder,
// where the station runs.
struct Fixture {
    explicit Fixture(const std::vector<std::vector<std::string>>& sims) {
        for (const auto& args : sims) devices.push_back(std::make_unique<Station>(args));
        for (std::size_t i = 1; i < devices.size(); ++i)
            ::symlink(devices[i]->sim.Link().c_str(),
                      devices[0]->sim.Path("COM" + std::to_string(7 + i)).c_str());
    }
    bool Ready() const {
        for (const auto& device : devices)
            if (!device->Ready()) return false;
        return true;
    }
    IspOutcome Run(const std::vector<std::string>& args) {
        const Bytes program = HeaderProgram(ImageKind::Kind56K, 13, "1.09 2012-05-06", 31);
        return devices[0]->Run(devices[0]->Delivery({program}, ISP_CLI_PROGRAM), args, 300);
    }
    std::vector<std::unique_ptr<Station>> devices;
};

std::vector<std::string> Lines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Every line is the station's own or one port's, never two ports' text mixed.
void ExpectWholePrefixedLines(const std::string& output) {
    const std::regex own("^(Station: |Batch \\d+: |Slowest: |Exit code: ).*");
    const std::regex port("^COM(7|8|9|10): +[^ ].*");
    const std::regex secondPrefix(".+COM(7|8|9|10): {1,2}(Starting|Erasing|Programming).*");
    for (const std::string& line : Lines(output)) {
        EXPECT_TRUE(std::regex_match(line, own) || std::regex_match(line, port)) << line;
        EXPECT_FALSE(std::regex_match(line, secondPrefix)) << line;
    }
}

TEST(Station, FourPortsFinishThenHoldTheSameProgramInASecondBatch) {
    Fixture fixture(std::vector<std::vector<std::string>>(4, {"--device", "13", "--kind", "56K"}));
    ASSERT_TRUE(fixture.Ready());
    const std::string eventsPath = fixture.devices[0]->sim.Path("events.jsonl");
    const std::string reportPath = fixture.devices[0]->sim.Path("report.jsonl");
    const std::string logDir = fixture.devices[0]->sim.Path("logs");
    ASSERT_EQ(::mkdir(logDir.c_str(), 0700), 0);
    ::setenv("ISP_EVENTS", eventsPath.c_str(), 1);
    ::setenv("ISP_REPORT", reportPath.c_str(), 1);
    const IspOutcome out = fixture.Run({"7-10", "FULLAUTO", "--batches", "2", "--log-dir", logDir});
    ::unsetenv("ISP_EVENTS");
    ::unsetenv("ISP_REPORT");
    ASSERT_TRUE(out.exited) << out.output;
    EXPECT_EQ(out.code, 5) << out.output;  // the last batch's lowest
    EXPECT_TRUE(out.Has("Station: 4 ports (COM7, COM8, COM9, COM10), FULLAUTO\n")) << out.output;
    EXPECT_TRUE(out.Has("Batch 1: 4 finished;")) << out.output;
    EXPECT_TRUE(out.Has("Batch 2: 4 the same;")) << out.output;
    for (const char* port : {"COM7:  ", "COM8:  ", "COM9:  ", "COM10: "}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(out.Count(std::string(port) + "ended: finished (exit code 6"), 1);
        EXPECT_EQ(out.Count(std::string(port) + "ended: the same (exit code 5"), 1);
        EXPECT_EQ(out.Count(std::string(port) + "Programming  ok"), 1);
        // The program each batch's run loaded, from its event stream.
        EXPECT_EQ(out.Count(std::string(port) + "program: Detector test rig v1.09 2012-05-06"), 2);
    }
    ExpectWholePrefixedLines(out.output);

    // The station's own event stream holds every port's runs, whole lines.
    std::map<std::string, std::vector<int>> endsByPort;
    std::ifstream events(eventsPath);
    for (std::string line; std::getline(events, line);) {
        const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(event.is_object()) << line;
        if (event["event"] == "end")
            endsByPort[event["port"].get<std::string>()].push_back(event["exit_code"].get<int>());
    }
    for (const char* port : {"COM7", "COM8", "COM9", "COM10"})
        EXPECT_EQ(endsByPort[port], (std::vector<int>{6, 5})) << port;

    // One report line per unit, with its port and batch.
    std::map<std::string, std::vector<std::pair<int, int>>> reportsByPort;
    std::ifstream reports(reportPath);
    for (std::string line; std::getline(reports, line);) {
        const nlohmann::json report = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(report.is_object()) << line;
        reportsByPort[report["port"].get<std::string>()].emplace_back(report["batch"].get<int>(),
                                                                      report["result"].get<int>());
    }
    for (const char* port : {"COM7", "COM8", "COM9", "COM10"}) {
        std::vector<std::pair<int, int>>& got = reportsByPort[port];
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{1, 6}, {2, 5}})) << port;
    }

    // One whole log per unit: its port, date and time and batch in the name,
    // from the program its run loaded and the run's first line to the
    // station's end line.
    std::vector<std::string> names;
    if (DIR* folder = ::opendir(logDir.c_str())) {
        while (const dirent* entry = ::readdir(folder))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        ::closedir(folder);
    }
    ASSERT_EQ(names.size(), 8u);
    const std::regex name(R"(COM(7|8|9|10)_\d{4}-\d\d-\d\d_\d{6}_batch(1|2)\.log)");
    for (const std::string& file : names) {
        SCOPED_TRACE(file);
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(file, parts, name));
        std::ifstream in(logDir + "/" + file);
        const std::string log((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
        // The program line comes through the run's events, its other lines
        // through its output: two pipes, so the program line and the first
        // line may come in either order when both are ready at one wake-up.
        const std::string program = "program: Detector test rig v1.09 2012-05-06\n";
        const std::size_t at = log.find(program);
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find(program, at + 1), std::string::npos) << log;
        std::string lines = log;
        lines.erase(at, program.size());
        EXPECT_EQ(lines.rfind("Starting ISP mode", 0), 0u) << log;
        EXPECT_NE(log.find(parts[2] == "1" ? "ended: finished (exit code 6"
                                           : "ended: the same (exit code 5"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.back(), '\n');
    }
}

// One device never enters ISP mode, one falls silent in the middle of
// programming (as when unplugged), one port is missing from the list's
// folder: the other two finish and the station ends with the lowest code.
TEST(Station, EachPortEndsWithItsOwnResult) {
    Fixture fixture({{"--device", "13", "--kind", "56K"},
                     {"--device", "5", "--kind", "56K"},
                     {"--device", "13", "--kind", "56K", "--fault", "mute@##5"},
                     {"--device", "13", "--kind", "56K"}});
    ASSERT_TRUE(fixture.Ready());
    const IspOutcome out = fixture.Run({"7-10", "FULLAUTO"});
    ASSERT_TRUE(out.exited) << out.output;
    EXPECT_EQ(out.code, 3) << out.output;
    EXPECT_TRUE(out.Has("COM7:  ended: finished (exit code 6")) << out.output;
    EXPECT_TRUE(out.Has("COM8:  ended: no ISP mode (exit code 3")) << out.output;
    // The step it ended in comes from its event stream.
    EXPECT_TRUE(std::regex_search(
        out.output,
        std::regex(
            R"(COM9:  ended: ended early \(exit code 4, [0-9.]+ s\) in Programming at [0-9]+ %)")))
        << out.output;
    EXPECT_TRUE(out.Has("COM10: ended: finished (exit code 6")) << out.output;
    EXPECT_TRUE(out.Has("Batch 1: 2 finished, 1 ended early, 1 no ISP mode;")) << out.output;
    ExpectWholePrefixedLines(out.output);

    // A missing port ends its row with its reason; the others go on.
    const IspOutcome missing = fixture.Run({"10,11", "FULLAUTO"});
    EXPECT_EQ(missing.code, 2) << missing.output;
    EXPECT_TRUE(missing.Has("COM11: ended: port failed (exit code 2")) << missing.output;
    EXPECT_TRUE(missing.Has("does not exist")) << missing.output;
    EXPECT_TRUE(missing.Has("COM10: ended: the same (exit code 5")) << missing.output;
}

}  // namespace
}  // namespace isp::e2e
