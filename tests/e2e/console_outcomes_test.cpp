// What isp-cli, the console base of a delivery, leaves on standard error when
// nobody watches it: the advice after an unattended run that left a device
// half-written or reached none, the reason a port did not open, and the one
// line of a command line that starts nothing.  Standard output is a pipe
// nobody reads in these runs, so what is collected is standard error alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "programs.h"
#include "station.h"

namespace isp::e2e {
namespace {

// How an operator reaches a device that no longer runs its firmware.
const std::string kRestartMode =
    "restart mode (isp RST, then Program; switch the device off and on when the log says so)";

const std::string kHalfWritten =
    "isp: the update on COM7 ended while the device's memory was being written, so its program "
    "may not be whole: run isp again; if the device does not answer, use " +
    kRestartMode + "\n";

const std::string kNoDevice =
    "isp: no device entered ISP mode on COM7: check the cable and the power; a device whose last "
    "update was interrupted starts only in " +
    kRestartMode + "\n";

Bytes Program() {
    return HeaderProgram(ImageKind::Kind56K, 13, "1.05 2010-01-01", 41);
}

// Unattended runs of isp-cli: standard error holds the advice, once, for a
// run that ended while the memory was written and for one that reached no
// device; a run that ended before the erase, or that completed, holds none.
TEST(ConsoleUnattended, StandardErrorAdvisesOnlyAfterARunThatLeftTheDeviceInDoubt) {
    struct Case {
        const char* name;
        std::vector<std::string> sim;
        int code;
        std::string standardError;
    };
    const Case cases[] = {
        {"falls silent while programming",
         {"--device", "13", "--kind", "56K", "--fault", "mute@##5"},
         4,
         kHalfWritten},
        {"falls silent while verifying",
         {"--device", "13", "--kind", "56K", "--fault", "mute@L#5"},
         4,
         kHalfWritten},
        {"never answers", {"--device", "5", "--kind", "56K"}, 3, kNoDevice},
        {"falls silent before the erase",
         {"--device", "13", "--kind", "56K", "--fault", "mute@W"},
         4,
         ""},
        {"completes", {"--device", "13", "--kind", "56K"}, 6, ""},
    };
    for (const Case& c : cases) {
        Station station(c.sim);
        ASSERT_TRUE(station.Ready()) << c.name;
        const std::string delivery = station.Delivery({Program()}, ISP_CLI_PROGRAM);
        const IspOutcome out = station.Run(delivery, {"7", "FULLAUTO"}, 180, true);
        EXPECT_TRUE(out.exited) << c.name << "\n" << out.output;
        EXPECT_EQ(out.code, c.code) << c.name << "\n" << out.output;
        EXPECT_EQ(out.output, c.standardError) << c.name;
    }
}

// A port that does not open ends an unattended run with 2 and one line on
// standard error that names the port, its device and what to do.
TEST(ConsoleUnattended, APortThatDoesNotOpenEndsWith2AndTheReason) {
    Station station({"--device", "13", "--kind", "56K"});
    ASSERT_TRUE(station.Ready());
    const std::string delivery = station.Delivery({Program()}, ISP_CLI_PROGRAM);

    const IspOutcome missing = station.Run(delivery, {"8", "FULLAUTO"}, 60, true);
    EXPECT_EQ(missing.code, 2) << missing.output;
    EXPECT_EQ(missing.output, "isp-cli: port COM8 (" + station.sim.Path("COM8") +
                                  ") does not exist: check the port number and that the adapter "
                                  "is plugged in\n");

    // Another program holds the port (its flock): the line names it.
    const int held = ::open(station.sim.Path(kStationPort).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const IspOutcome busy = station.Run(delivery, {"7", "FULLAUTO"}, 60, true);
    ::close(held);
    EXPECT_EQ(busy.code, 2) << busy.output;
    const std::string prefix = "isp-cli: port COM7 (" + station.sim.Path(kStationPort) + ")";
    EXPECT_EQ(busy.output.rfind(prefix, 0), 0u) << busy.output;
    EXPECT_NE(busy.output.find(" is in use by another program"), std::string::npos) << busy.output;
    EXPECT_NE(
        busy.output.find("process " + std::to_string(::getpid()) + "): close it and try again\n"),
        std::string::npos)
        << busy.output;
    EXPECT_EQ(busy.output.find('\n'), busy.output.size() - 1) << busy.output;
    EXPECT_TRUE(station.PortFree());
}

// An FTDI adapter whose latency the tool may not lower: the warning once on
// standard error, and the log's own line before the step that was running
// when the port opened, as the window program writes them.
TEST(ConsoleUnattended, AnAdapterThatHoldsBytesIsNamedOnStandardErrorAndInTheLog) {
    const std::string timer = "/.sys/class/tty/" + std::string(kStationPort) + "/device";
    Station station({"--device", "13", "--kind", "56K", "--adapter", "ftdi", "--adapter-latency",
                     "@" + timer + "/latency_timer"});
    ASSERT_TRUE(station.Ready());
    std::filesystem::create_directories(station.sim.Path(timer.substr(1)));
    const std::string attribute = station.sim.Path(timer.substr(1) + "/latency_timer");
    std::ofstream(attribute) << "16\n";
    ::chmod(attribute.c_str(), 0444);
    const std::string delivery = station.Delivery({Program()}, ISP_CLI_PROGRAM);
    ::setenv("ISP_SYS_DIR", station.sim.Path(".sys").c_str(), 1);
    const IspOutcome out = station.Run(delivery);
    ::unsetenv("ISP_SYS_DIR");
    EXPECT_EQ(out.code, 6) << out.output;
    EXPECT_EQ(out.Count("the adapter holds received bytes up to 16 ms"), 1) << out.output;
    EXPECT_EQ(out.Count("\nAdapter latency 16 ms: update up to a third slower; fix: README "
                        "udev rule\nStarting ISP mode "),
              1)
        << out.output;
}

// A command line that is neither a run nor the operator's bare start starts
// nothing: exit 0, one line on standard error, nothing on standard output
// and not a byte on the port.
TEST(ConsoleCommandLine, OneThatStartsNothingSaysSoInOneLineAndEndsWith0) {
    const std::vector<std::vector<std::string>> commandLines = {
        {"7", "SOMETIMES"},     {"0", "FULLAUTO"}, {"300", "FULLAUTO"},
        {"7", "FULLAUTO", "9"}, {"HELLO"},         {"RST", "7"},
    };
    const std::string line = "isp-cli: this command line starts nothing (see isp-cli --help).\n";
    Station station({"--device", "13", "--kind", "56K", "--trace", "@/sim.trace"});
    ASSERT_TRUE(station.Ready());
    const std::string delivery = station.Delivery({Program()}, ISP_CLI_PROGRAM);
    for (const auto& args : commandLines) {
        std::string shown;
        for (const std::string& a : args) shown += a + " ";
        const IspOutcome onlyError = station.Run(delivery, args, 60, true);
        EXPECT_EQ(onlyError.code, 0) << shown << onlyError.output;
        EXPECT_EQ(onlyError.output, line) << shown;
        const IspOutcome both = station.Run(delivery, args, 60);
        EXPECT_EQ(both.code, 0) << shown << both.output;
        EXPECT_EQ(both.output, line) << shown;
    }
    station.sim.Stop();
    const Bytes trace = station.sim.ReadFile("sim.trace");
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.find(" rx "), std::string::npos) << "the tool sent something:\n" << trace;
}

}  // namespace
}  // namespace isp::e2e
