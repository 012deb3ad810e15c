// The adapter latency around open and close: a fake sysfs tree holds the
// adapter's latency_timer, a pseudo-terminal stands for the port, and a fake
// driver stands for one that takes the serial flags (a pseudo-terminal
// refuses them, as the kernel's calls show).
#include "posix/port_latency.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "posix/serial_port.h"
#include "pty_pair.h"
#include "serial/port_latency.h"
#include "serial/serial_port.h"

namespace isp::serial {
namespace {

using test::PollOperator;
using test::PortDir;
using test::PtyPair;

namespace fs = std::filesystem;

// A stand-in for /sys with the tty class of one port.
class SysTree {
  public:
    SysTree() {
        char pattern[] = "/tmp/isp-sys.XXXXXX";
        if (::mkdtemp(pattern)) root_ = pattern;
    }
    ~SysTree() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    std::string TtyDir() const { return root_ + "/class/tty"; }
    // Makes <tty>/device/latency_timer holding text, with the given mode.
    std::string Timer(const std::string& tty, const std::string& text, mode_t mode = 0644) {
        const std::string dir = TtyDir() + "/" + tty + "/device";
        fs::create_directories(dir);
        const std::string path = dir + "/latency_timer";
        std::ofstream(path) << text;
        ::chmod(path.c_str(), mode);
        return path;
    }

  private:
    std::string root_;
};

std::string Contents(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

// A driver that takes the serial flags.  Like ftdi_sio, it may show the
// timer as 1 while the low-latency flag is set and its own value otherwise.
struct FakeDriver {
    int flags = 0;
    bool refuses = false;
    bool showsFlagInTimer = false;
    std::string timer;  // the attribute it shows the flag in
    std::string kept;   // the timer's own value while the flag shows 1
    int setCalls = 0;

    SerialFlagCalls Calls() {
        SerialFlagCalls calls;
        calls.get = [this](int, int& f) {
            if (refuses) return false;
            f = flags;
            return true;
        };
        calls.set = [this](int, int f) {
            if (refuses) return false;
            ++setCalls;
            const bool wasLow = flags & kLowLatencyFlag;
            flags = f;
            const bool low = flags & kLowLatencyFlag;
            if (showsFlagInTimer && low != wasLow) {
                if (low) kept = Contents(timer);
                std::ofstream(timer) << (low ? std::string("1") : kept) << "\n";
            }
            return true;
        };
        return calls;
    }
};

class PortLatencyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.Link("COM7", device.farEnd());
        env.portDir = dir.path();
        env.lockDir.clear();
        env.sysTtyDir = sys.TtyDir();
    }
    // The port with the kernel's flag calls (a pseudo-terminal refuses them)
    // or the fake driver's.
    std::unique_ptr<SerialPort> MakePort(FakeDriver* driver) {
        TtyCalls calls;
        if (driver) calls.serialFlags = driver->Calls();
        auto port = std::make_unique<SerialPort>(op, env, std::make_unique<TtyPort>(calls));
        port->onLatencyWarning = [this](const std::string& text) { warnings.push_back(text); };
        port->ListPorts();
        port->SetChosenPort("COM7");
        return port;
    }

    PtyPair device;
    PortDir dir;
    SysTree sys;
    PortEnvironment env;
    PollOperator op;
    std::vector<std::string> warnings;
};

TEST_F(PortLatencyTest, OpenLowersAndCloseRestoresEveryWayTheDriverAllows) {
    struct Case {
        const char* name;
        const char* timer;      // the attribute's text at start; nullptr: none
        mode_t mode;            // of the attribute
        bool fakeDriver;        // false: the kernel's calls on a pseudo-terminal (refused)
        bool showsFlagInTimer;  // the fake driver shows 1 while the flag is set
        int flagsBefore;
        const char* timerWhileOpen;
        bool flagWhileOpen;
        int warningsAfterTwoOpens;
    };
    const int low = kLowLatencyFlag;
    const Case cases[] = {
        // ftdi_sio: the flag alone brings the timer to 1.
        {"flag brings the timer down", "16\n", 0644, true, true, 0x10, "1", true, 0},
        // A driver that takes the flag without a timer behind it: 1 is written.
        {"flag and attribute", "16\n", 0644, true, false, 0x10, "1", true, 0},
        // A driver that refuses the ioctl: the attribute alone.
        {"ioctl refused", "16\n", 0644, false, false, 0, "1", false, 0},
        // Neither: the warning, once; the port still opens.
        {"ioctl refused, read-only attribute", "16\n", 0444, false, false, 0, "16", false, 1},
        {"flag has no effect, read-only", "16\n", 0444, true, false, 0, "16", true, 1},
        // Already low, or no timer at all: nothing to do, nothing to say.
        {"timer already 1", "1\n", 0444, false, false, 0, "1", false, 0},
        {"flag already set", "1\n", 0644, true, true, low, "1", true, 0},
        {"no attribute (not an adapter)", nullptr, 0644, false, false, 0, nullptr, false, 0},
        {"unreadable attribute text", "fast\n", 0444, false, false, 0, "fast", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SysTree tree;
        env.sysTtyDir = tree.TtyDir();
        const std::string timer = c.timer ? tree.Timer("COM7", c.timer, c.mode) : std::string();
        FakeDriver driver;
        driver.flags = c.flagsBefore;
        driver.showsFlagInTimer = c.showsFlagInTimer;
        driver.timer = timer;
        warnings.clear();
        auto port = MakePort(c.fakeDriver ? &driver : nullptr);

        for (int open = 0; open < 2; ++open) {  // a speed change reopens the port
            ASSERT_TRUE(port->Open(open ? 3 : 1, 'N'));
            if (c.timerWhileOpen) {
                EXPECT_EQ(Contents(timer), c.timerWhileOpen);
            }
            if (c.fakeDriver) {
                EXPECT_EQ((driver.flags & low) != 0, c.flagWhileOpen);
            }
            port->Close();
            if (c.timer) {
                EXPECT_EQ(Contents(timer) + "\n", c.timer);
            }
            if (c.fakeDriver) {
                EXPECT_EQ(driver.flags, c.flagsBefore);
            }
        }
        EXPECT_EQ(static_cast<int>(warnings.size()), c.warningsAfterTwoOpens);
        EXPECT_EQ(port->TakeNotice().empty(), c.warningsAfterTwoOpens == 0);
        EXPECT_TRUE(port->TakeNotice().empty()) << "the log line is taken once";
    }
}

TEST_F(PortLatencyTest, TheWarningSaysWhatItCostsAndHowToFixIt) {
    sys.Timer("COM7", "16\n", 0444);
    auto port = MakePort(nullptr);
    ASSERT_TRUE(port->Open(1, 'N'));
    ASSERT_EQ(warnings.size(), 1u);
    const std::string& w = warnings[0];
    EXPECT_NE(w.find("port COM7 (" + dir.path() + "/COM7)"), std::string::npos) << w;
    EXPECT_NE(w.find("16 ms"), std::string::npos) << w;
    EXPECT_NE(w.find("a third longer"), std::string::npos) << w;
    EXPECT_NE(w.find("ATTR{latency_timer}=\"1\""), std::string::npos) << w;
    EXPECT_EQ(w.find('\n'), std::string::npos) << "one line";
    const std::string log = port->TakeNotice();
    EXPECT_EQ(log, LatencyLogLine(16));
    EXPECT_LE(log.size(), 80u) << "fits the log's width";
}

TEST_F(PortLatencyTest, ALostPortStillGetsItsTimerBack) {
    const std::string timer = sys.Timer("COM7", "16\n");
    auto port = MakePort(nullptr);
    ASSERT_TRUE(port->Open(1, 'N'));
    EXPECT_EQ(Contents(timer), "1");
    device.CloseMaster();
    uint8_t b;
    for (int i = 0; i < 10 && !port->Lost(); ++i) port->ReadByte(b);
    ASSERT_TRUE(port->Lost());
    EXPECT_EQ(Contents(timer), "16");
}

TEST_F(PortLatencyTest, DestroyingThePortRestoresAndProbingChangesNothing) {
    const std::string timer = sys.Timer("COM7", "16\n");
    FakeDriver driver;
    {
        auto port = MakePort(&driver);
        port->CheckAvail(false);  // opens every listed port to see whether it opens
        EXPECT_EQ(driver.setCalls, 0);
        ASSERT_TRUE(port->Open(1, 'N'));
        EXPECT_EQ(Contents(timer), "1");
    }
    EXPECT_EQ(Contents(timer), "16");
    EXPECT_EQ(driver.flags, 0);
}

// ISP_SYS_DIR may lie in a folder other users reach: a latency_timer that is
// a link is not written through, a FIFO is not waited on, and the port opens.
TEST_F(PortLatencyTest, APlantedAttributeIsNeitherWrittenNorWaitedOn) {
    struct Case {
        const char* what;
        bool link;  // else a FIFO
    };
    const Case cases[] = {{"link to another file", true}, {"fifo", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SysTree tree;
        env.sysTtyDir = tree.TtyDir();
        const std::string timer = tree.Timer("COM7", "");
        ::unlink(timer.c_str());
        const std::string victim = tree.TtyDir() + "/victim";
        std::ofstream(victim) << "16\n";
        ASSERT_EQ(c.link ? ::symlink(victim.c_str(), timer.c_str()) : ::mkfifo(timer.c_str(), 0666),
                  0);
        warnings.clear();
        auto port = MakePort(nullptr);
        ::alarm(10);  // a blocked open ends the test program instead of hanging it
        ASSERT_TRUE(port->Open(1, 'N'));
        EXPECT_EQ(Contents(victim), "16") << "written through the link while open";
        port->Close();
        ::alarm(0);
        EXPECT_EQ(Contents(victim), "16");
        EXPECT_TRUE(warnings.empty());
    }
}

TEST(LatencyTimerPath, FoundUnderThePortNameOrTheDeviceBehindIt) {
    PtyPair device;
    PortDir dir;
    dir.Link("COM7", device.farEnd());
    const std::string behind = fs::path(fs::canonical(device.farEnd())).filename();
    struct Case {
        const char* name;
        std::string tty;  // where the attribute is; empty: nowhere
        bool viaPortDir;
        bool found;
    };
    const Case cases[] = {
        {"the ISP_PORT_DIR entry's name", "COM7", true, true},
        {"the kernel name behind the link", behind, true, true},
        {"the kernel name of a real device", behind, false, true},
        {"the entry's name without ISP_PORT_DIR", "COM7", false, false},
        {"nowhere", "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SysTree tree;
        PortEnvironment env;
        env.sysTtyDir = tree.TtyDir();
        if (c.viaPortDir) env.portDir = dir.path();
        const std::string expected = c.tty.empty() ? "" : tree.Timer(c.tty, "16\n");
        const std::string path = c.viaPortDir ? dir.path() + "/COM7" : device.farEnd();
        EXPECT_EQ(LatencyTimerPath(env, "COM7", path), c.found ? expected : std::string());
    }
}

}  // namespace
}  // namespace isp::serial
