// The port under an update: its device going away in the middle of
// programming, and a second program started on a port the first one uses.
#include <gtest/gtest.h>
#include <signal.h>

#include "programs.h"
#include "station.h"

namespace isp::e2e {
namespace {

// The longest a run may take to end after its port went away.  Every wait of
// the run ends at once then; the bound only tells a slow end from a hang.
constexpr int kLostPortBoundSeconds = 60;

// "Blank checking" is logged once its line is finished: the blocks are being
// written.  The run is then held (SIGSTOP) so that what the test does next
// happens in the middle of programming, whatever the machine's speed.
bool HoldInTheMiddleOfProgramming(IspProcess& run) {
    if (!run.AwaitOutput("Blank checking", 120)) return false;
    return ::kill(run.Pid(), SIGSTOP) == 0;
}

// The device's end of the line disappears while blocks are written (the
// emulator is killed, as an adapter pulled out of its socket): the run ends
// by itself with 4, says that the port was lost, and claims nothing.
TEST(LostPort, ARunWhosePortGoesAwayEndsWith4AndSaysSo) {
    const Bytes program = HeaderProgram(ImageKind::Kind512K, 6, "1.05 2010-01-01", 21);
    Station station({"--device", "6", "--kind", "512K"},
                    HeaderProgram(ImageKind::Kind512K, 6, "1.04 2009-01-01", 22));
    ASSERT_TRUE(station.Ready());
    IspProcess run = station.Start(station.Delivery({program}));
    ASSERT_TRUE(HoldInTheMiddleOfProgramming(run)) << run.Outcome().output;
    station.sim.Signal(SIGKILL);
    station.sim.Stop();  // gone for good: the pseudo-terminal is closed
    const double lostAt = run.Elapsed();
    ::kill(run.Pid(), SIGCONT);
    IspOutcome out = run.Finish(static_cast<int>(lostAt) + kLostPortBoundSeconds);
    EXPECT_FALSE(out.killed) << "no end within " << kLostPortBoundSeconds << " s\n" << out.output;
    EXPECT_EQ(out.signal, 0) << out.output;
    EXPECT_EQ(out.code, 4) << out.output;
    EXPECT_EQ(out.Count("was lost"), 1) << out.output;
    EXPECT_TRUE(out.Has("The port " + std::string(kStationPort))) << out.output;
    EXPECT_FALSE(out.Has("program successfully updated")) << out.output;
    EXPECT_FALSE(out.Has("Sanitizer")) << out.output;
}

// A second isp on the port a first one is using (held in the middle of
// programming) gets exit code 2 and a line that names the holder; the first
// one's update then goes on unharmed.
TEST(TwoPrograms, TheSecondOnAPortInUseEndsWith2AndNamesTheHolder) {
    const Bytes program = HeaderProgram(ImageKind::Kind512K, 6, "1.05 2010-01-01", 23);
    Station station({"--device", "6", "--kind", "512K"},
                    HeaderProgram(ImageKind::Kind512K, 6, "1.04 2009-01-01", 24));
    ASSERT_TRUE(station.Ready());
    const std::string delivery = station.Delivery({program});
    IspProcess first = station.Start(delivery);
    ASSERT_TRUE(HoldInTheMiddleOfProgramming(first)) << first.Outcome().output;

    IspOutcome second = station.Run(delivery, {"7", "FULLAUTO"}, 60);
    ::kill(first.Pid(), SIGCONT);
    EXPECT_EQ(second.code, 2) << second.output;
    EXPECT_TRUE(second.Has("is in use by another program")) << second.output;
    EXPECT_TRUE(second.Has("process " + std::to_string(first.Pid()))) << second.output;
    EXPECT_FALSE(second.Has("Starting ISP mode")) << second.output;

    IspOutcome out = first.Finish(240);
    EXPECT_EQ(out.code, 6) << out.output;
    EXPECT_EQ(out.Count("program successfully updated"), 1) << out.output;
    EXPECT_TRUE(station.PortFree());
    std::string why;
    EXPECT_TRUE(HoldsProgram(station.StopAndDump(), program, ImageKind::Kind512K, 6, why)) << why;
}

}  // namespace
}  // namespace isp::e2e
