// Stopping a station: Ctrl+C reaches every port's run, which keeps its own
// rules, and no run outlives a station that was killed.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <climits>
#include <memory>

#include "programs.h"
#include "station.h"

namespace isp::e2e {
namespace {

// Two devices on the wire model's timing, reached as COM7 and COM8 through
// the first one's port folder.
struct TwoPorts {
    TwoPorts() {
        for (int i = 0; i < 2; ++i)
            devices.push_back(std::make_unique<Station>(
                std::vector<std::string>{"--device", "5", "--kind", "28K", "--wire"}));
        ::symlink(devices[1]->sim.Link().c_str(), devices[0]->sim.Path("COM8").c_str());
        const Bytes program = HeaderProgram(ImageKind::Kind28K, 5, "1.09 2012-05-06", 41);
        delivery = devices[0]->Delivery({program}, ISP_CLI_PROGRAM);
    }
    bool Ready() const { return devices[0]->Ready() && devices[1]->Ready(); }
    IspProcess Start() { return devices[0]->Start(delivery, {"7,8", "FULLAUTO"}); }

    std::vector<std::unique_ptr<Station>> devices;
    std::string delivery;
};

// The processes running the delivery's program file.
int RunsOf(const std::string& program) {
    int count = 0;
    DIR* proc = ::opendir("/proc");
    if (!proc) return -1;
    while (const dirent* entry = ::readdir(proc)) {
        char target[PATH_MAX];
        const std::string exe = std::string("/proc/") + entry->d_name + "/exe";
        const ssize_t n = ::readlink(exe.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == program) ++count;
    }
    ::closedir(proc);
    return count;
}

// No process holds the port's lock (every run takes it while it has the port).
bool NobodyHolds(const std::string& port) {
    const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

TEST(StationStop, OneCtrlCWhileWritingOnlyWarnsEveryPortTheSecondAbandons) {
    for (int presses : {1, 2}) {
        SCOPED_TRACE(presses);
        TwoPorts ports;
        ASSERT_TRUE(ports.Ready());
        IspProcess station = ports.Start();
        ASSERT_TRUE(station.AwaitOutput("COM7: Blank checking  ok", 120) &&
                    station.AwaitOutput("COM8: Blank checking  ok", 120))
            << station.Outcome().output;
        for (int i = 0; i < presses; ++i) {
            ::kill(station.Pid(), SIGINT);
            ASSERT_TRUE(station.AwaitOutput(std::string(i == 0 ? "COM8" : "COM7") + ":", 5));
            ::usleep(200000);
        }
        const IspOutcome out = station.Finish(240);
        ASSERT_TRUE(out.exited) << out.output;
        const int expected = presses == 1 ? 6 : 4;
        EXPECT_EQ(out.code, expected) << out.output;
        for (const char* port : {"COM7: ", "COM8: "}) {
            EXPECT_EQ(out.Count(std::string(port) + "The device is being written"), 1)
                << out.output;
            EXPECT_TRUE(out.Has(
                std::string(port) +
                "ended: " + (presses == 1 ? "finished (exit code 6" : "ended early (exit code 4")))
                << out.output;
        }
    }
}

// Devices that wait for the operator's service function before they enter
// ISP mode: a Ctrl+C during that wait ends every port at once with 3.
TEST(StationStop, CtrlCWhileWaitingForIspModeEndsEveryPortWithThree) {
    std::vector<std::unique_ptr<Station>> devices;
    for (int i = 0; i < 2; ++i)
        devices.push_back(
            std::make_unique<Station>(std::vector<std::string>{"--device", "4", "--kind", "28K"}));
    ASSERT_TRUE(devices[0]->Ready() && devices[1]->Ready());
    ::symlink(devices[1]->sim.Link().c_str(), devices[0]->sim.Path("COM8").c_str());
    const Bytes program = HeaderProgram(ImageKind::Kind28K, 4, "1.09 2012-05-06", 43);
    IspProcess station =
        devices[0]->Start(devices[0]->Delivery({program}, ISP_CLI_PROGRAM), {"7,8", "FULLAUTO"});
    ASSERT_TRUE(station.AwaitOutput("COM7: ", 60) && station.AwaitOutput("COM8: ", 60))
        << station.Outcome().output;
    ::usleep(500000);
    ::kill(station.Pid(), SIGINT);
    const IspOutcome out = station.Finish(120);
    ASSERT_TRUE(out.exited) << out.output;
    EXPECT_EQ(out.code, 3) << out.output;
    EXPECT_TRUE(out.Has("COM7: ended: no ISP mode (exit code 3")) << out.output;
    EXPECT_TRUE(out.Has("COM8: ended: no ISP mode (exit code 3")) << out.output;
}

TEST(StationStop, AKilledStationLeavesNoRunAndNoPortHeld) {
    TwoPorts ports;
    ASSERT_TRUE(ports.Ready());
    IspProcess station = ports.Start();
    ASSERT_TRUE(station.AwaitOutput("COM7: Erasing  ok", 120) &&
                station.AwaitOutput("COM8: Erasing  ok", 120))
        << station.Outcome().output;
    EXPECT_EQ(RunsOf(ports.delivery), 3);  // the station and its two runs
    station.Kill();                        // SIGKILL: nothing of the station runs after it
    // The kernel ends the runs as their parent dies; give it a bounded while.
    for (int i = 0; i < 400 && RunsOf(ports.delivery) > 0; ++i) ::usleep(50000);
    EXPECT_EQ(RunsOf(ports.delivery), 0);
    // Nobody holds a port.  (The emulator's pseudo-terminals keep the
    // exclusive mode a killed run set, since their master stays open; a
    // real port loses it with its last close.)
    // A run that is gone from the process list may still be tearing down its
    // memory (long under the sanitizers) before the kernel closes its files:
    // the lock goes with them, within a bounded while.
    for (const auto& device : ports.devices) {
        bool free = NobodyHolds(device->sim.Link());
        for (int i = 0; i < 400 && !free; ++i) {
            ::usleep(50000);
            free = NobodyHolds(device->sim.Link());
        }
        EXPECT_TRUE(free);
    }
}

}  // namespace
}  // namespace isp::e2e
