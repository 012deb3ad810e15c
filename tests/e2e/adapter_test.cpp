// A USB-serial adapter between the tool and the device: isp-sim holds its
// replies as an FTDI chip does, with the period read from the adapter's
// latency_timer in the test's stand-in for /sys (ISP_SYS_DIR), where the
// tool finds it for the port COM7 of its port folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "programs.h"
#include "station.h"

namespace isp::e2e {
namespace {

// A figure of isp-sim's --stats file, -1 when missing.
long long StatsFigure(const Bytes& stats, const std::string& name) {
    std::istringstream in(stats);
    std::string key;
    long long value = 0;
    while (in >> key >> value)
        if (key == name) return value;
    return -1;
}

TEST(Adapter, TheToolLowersTheLatencyForTheRunAndPutsItBack) {
    struct Case {
        const char* name;
        mode_t mode;   // of the latency_timer attribute
        bool lowered;  // the tool can write it
    };
    const Case cases[] = {
        {"writable attribute", 0644, true},
        // Not even root writes it: the warning, once, and the run goes on.
        {"read-only attribute", 0444, false},
    };
    const Bytes program = HeaderProgram(ImageKind::Kind32K, 1, "1.05 2010-01-01", 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder "." entries are no ports of ISP_PORT_DIR.
        const std::string timer = "/.sys/class/tty/" + std::string(kStationPort) + "/device";
        Station station({"--device", "1", "--kind", "32K", "--adapter", "ftdi", "--adapter-latency",
                         "@" + timer + "/latency_timer", "--stats", "@/stats.txt"});
        ASSERT_TRUE(station.Ready());
        const std::string sys = station.sim.Path(".sys");
        std::filesystem::create_directories(station.sim.Path(timer.substr(1)));
        const std::string attribute = station.sim.Path(timer.substr(1) + "/latency_timer");
        std::ofstream(attribute) << "16\n";
        ::chmod(attribute.c_str(), c.mode);
        const std::string delivery = station.Delivery({program});

        ::setenv("ISP_SYS_DIR", sys.c_str(), 1);
        IspOutcome out = station.Run(delivery);
        ::unsetenv("ISP_SYS_DIR");
        EXPECT_EQ(out.code, 6) << out.output;
        EXPECT_EQ(out.Count("the adapter holds received bytes up to 16 ms"), c.lowered ? 0 : 1)
            << out.output;
        // A log line of its own, before the step that was running when the
        // port opened, which keeps its status word.
        EXPECT_EQ(out.Count("\nAdapter latency 16 ms: update up to a third slower; fix: README "
                            "udev rule\nStarting ISP mode "),
                  c.lowered ? 0 : 1)
            << out.output;
        EXPECT_EQ(station.sim.ReadFile(timer.substr(1) + "/latency_timer"), "16\n");

        std::string why;
        EXPECT_TRUE(HoldsProgram(station.StopAndDump(), program, ImageKind::Kind32K, 1, why))
            << why;
        const Bytes stats = station.sim.ReadFile("stats.txt");
        const long long held = StatsFigure(stats, "adapter_held_us");
        const long long handOvers = StatsFigure(stats, "adapter_handovers");
        ASSERT_GT(handOvers, 100) << stats;
        // A 1 ms timer holds a reply for half a millisecond on average, a
        // 16 ms one for 8.
        const long long average = held / handOvers;
        if (c.lowered)
            EXPECT_LT(average, 1500) << stats;
        else
            EXPECT_GT(average, 4000) << stats;
    }
}

}  // namespace
}  // namespace isp::e2e
