// isp-sim as a program on its pseudo-terminal, the way the tool meets it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "config/settings.h"
#include "sim_client.h"
#include "sim_process.h"
#include "test_files.h"

namespace isp::sim::test {
namespace {

using isp::test::SimProcess;

TEST(SimProgram, SteppedEntryThenAWholeSessionAndTheDump) {
    SimProcess sim(
        {"--device", "3", "--kind", "64K", "--dump", "@/dump.bin", "--trace", "@/trace.txt"});
    ASSERT_TRUE(sim.Ready());
    PtyLine line(sim.Link());
    ASSERT_TRUE(line.IsOpen());
    Client c(line);
    const Bytes code = config::EntryCode("3") + Hex("F3 FF");
    // 19,200 is not the firmware's speed; 9,600 is.  The answer comes at 28,800,
    // after the port was closed and opened again at that speed.
    Bytes heard;
    for (uint32_t baud : {19200u, 9600u}) {
        line.SetSpeed(baud);
        line.Pause(20);
        line.Write(code);
        line.SetSpeed(28800);
        heard += c.ReadAll(150);
    }
    EXPECT_EQ(heard, "?");
    const Bytes image = SampleImage(ImageKind::Kind64K, 3);
    EXPECT_EQ(ProgramAndVerify(c, ImageKind::Kind64K, image), "");
    EXPECT_TRUE(sim.Stop());
    EXPECT_TRUE(sim.ReadFile("dump.bin") == image);
    const std::string trace = sim.ReadFile("trace.txt");
    EXPECT_NE(trace.find("garbled"), std::string::npos);
    EXPECT_NE(trace.find("k erase"), std::string::npos);
    EXPECT_NE(trace.find("rx  28800N"), std::string::npos);
}

TEST(SimProgram, PowerCycleSignalAndWirePacing) {
    SimProcess sim({"--device", "1", "--kind", "32K", "--wire", "--stats", "@/stats.txt"});
    ASSERT_TRUE(sim.Ready());
    PtyLine line(sim.Link());
    line.SetSpeed(9600);
    Client c(line);
    sim.Signal(SIGUSR1);
    EXPECT_EQ(c.ReadAll(300), "?");
    // 16 bytes out and 9 back at 9,600 bit/s take 26 ms on the wire.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.Greet(), "ISP ready");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
    // The stats count both ways at 10 bit times of 9,600 (1,041 us a byte),
    // and the boot loader's start as the device's own time.
    ASSERT_TRUE(sim.Stop());
    const std::string stats = sim.ReadFile("stats.txt");
    EXPECT_NE(stats.find("rx_bytes 16\nrx_wire_us 16656\n"), std::string::npos) << stats;
    EXPECT_NE(stats.find("tx_bytes 10\ntx_wire_us 10410\n"), std::string::npos) << stats;
    EXPECT_NE(stats.find("device_us 30000\n"), std::string::npos) << stats;
}

// Code 40 with an old module over the real port: the payload pass, F4, the
// port closed and opened again at 19,200 as the restart-mode entry does, the
// "?" of the restarted module, the firmware pass; then both dumps.
TEST(SimProgram, ModuleUpdateThroughThePortAndBothDumps) {
    SimProcess sim({"--device", "40", "--kind", "120K", "--module-version", "108", "--dump",
                    "@/dump.bin", "--module-dump", "@/module.bin"});
    ASSERT_TRUE(sim.Ready());
    PtyLine line(sim.Link());
    ASSERT_TRUE(line.IsOpen());
    Client c(line);
    const Bytes payload = SampleImage(ImageKind::Kind32K, 11);
    const Bytes firmware = SampleImage(ImageKind::Kind120K, 12);

    line.SetSpeed(19200);
    line.Write(Hex("FF FF") + config::EntryCode("40") + Hex("32 98"));
    ASSERT_TRUE(c.AwaitPrompt());
    std::string version;
    ASSERT_EQ(Handshake(c, ImageKind::Kind120K, version), "");
    EXPECT_EQ(version, "108");
    ASSERT_EQ(RaiseSpeed(c, 0xDD0F, 57600), "");
    bool restarted = false;
    ASSERT_EQ(WritePhase(c, ImageKind::Kind32K, payload, 40, restarted), "");
    ASSERT_TRUE(c.Exec(Hex("F4")));

    line.SetSpeed(19200);
    ASSERT_TRUE(c.AwaitPrompt(2500));
    ASSERT_EQ(Handshake(c, ImageKind::Kind120K, version), "");
    EXPECT_EQ(version, "109");
    ASSERT_EQ(RaiseSpeed(c, 0xDD0F, 57600), "");
    ASSERT_EQ(WritePhase(c, ImageKind::Kind120K, firmware, 40, restarted), "");
    ASSERT_TRUE(c.Exec(Hex("F4")));

    EXPECT_TRUE(sim.Stop());
    EXPECT_TRUE(sim.ReadFile("module.bin") == payload);
    EXPECT_TRUE(sim.ReadFile("dump.bin") == firmware);
}

// Each line is refused with exit code 2 before isp-sim makes anything: its
// files name a private folder, which stays empty, and a regression that
// accepts a line is killed after a while instead of waiting for a master.
TEST(SimProgram, RefusesBadCommandLines) {
    const isp::test::TempFolder folder("isp-sim-refused");
    const std::string link = folder.Path("link");
    const std::string dump = folder.Path("dump");
    const std::string cases[] = {
        "--device 70 --kind 32K --link " + link,
        "--device 1 --kind 48K --link " + link,
        "--device 1 --kind 32K",
        "--device 1 --kind 32K --link " + link + " --fault drop",
        "--device 5 --kind 28K --link " + link + " --option-registers 05-182",
        "--device 27 --kind 120K --link " + link + " --module-dump " + dump,
        "--device 40 --kind 120K --link " + link + " --updated-module-version 1.1",
    };
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        const int rc = std::system(
            ("timeout -s KILL 20 " + std::string(ISP_SIM_PROGRAM) + " " + args + " 2>/dev/null")
                .c_str());
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 2) << rc;
        EXPECT_TRUE(std::filesystem::is_empty(folder.Dir()));
    }
}

}  // namespace
}  // namespace isp::sim::test
