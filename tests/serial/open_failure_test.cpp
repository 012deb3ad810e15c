// The one-line reason a port did not open, for each way it can fail, and its
// clearing once a port opens.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>

#include "holder_process.h"
#include "pty_pair.h"
#include "serial/serial_port.h"

namespace isp::serial {
namespace {

using test::HolderProcess;
using test::PollOperator;
using test::PortDir;
using test::PtyPair;
using Hold = HolderProcess::Hold;

// Works on text alone: OpenFaultOf sorts an errno and the device's group into a kind of fault, and
// OpenFaultText words it with path and port name. No device needs to exist.
TEST(OpenFaultText, SaysWhatIsWrongAndWhatToDo) {
    const std::string missing =
        " does not exist: check the port number and that the adapter is plugged in";
    // Has the path built in, so it fits only cases on /dev/ttyUSB0.
    const std::string admin = ": ask the administrator for read and write access to /dev/ttyUSB0";
    struct Case {
        int err;
        const char* path;
        const char* name;
        const char* group;
        std::string text;
    };
    const Case cases[] = {
        {ENOENT, "/dev/ttyS6", "COM7", "dialout", "port COM7 (/dev/ttyS6)" + missing},
        {ENODEV, "/dev/ttyUSB0", "COM33", "", "port COM33 (/dev/ttyUSB0)" + missing},
        {ENXIO, "/dev/ttyS3", "COM4", "", "port COM4 (/dev/ttyS3)" + missing},
        {EACCES, "/dev/ttyUSB0", "COM33", "dialout",
         "permission denied on port COM33 (/dev/ttyUSB0): add the user to group dialout "
         "(sudo usermod -aG dialout $USER), then log in again"},
        {EPERM, "/dev/ttyACM0", "COM65", "uucp",
         "permission denied on port COM65 (/dev/ttyACM0): add the user to group uucp "
         "(sudo usermod -aG uucp $USER), then log in again"},
        // No group to name, or only root's: joining it is no advice to give.
        {EACCES, "/dev/ttyUSB0", "COM33", "",
         "permission denied on port COM33 (/dev/ttyUSB0)" + admin},
        {EACCES, "/dev/ttyUSB0", "COM33", "root",
         "permission denied on port COM33 (/dev/ttyUSB0)" + admin},
        // Exclusive mode as a user other than root sees it.
        {EBUSY, "/dev/ttyS0", "COM1", "dialout",
         "port COM1 (/dev/ttyS0) is in use by another program: close it and try again"},
        {EIO, "/dev/ttyS0", "COM1", "dialout",
         std::string("port COM1 (/dev/ttyS0) cannot be opened: ") + std::strerror(EIO)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " errno " + std::to_string(c.err));
        EXPECT_EQ(OpenFaultText(OpenFaultOf(c.err, c.group), c.path, c.name), c.text);
    }
}

// The holder part shrinks with what is known: name and number, the number alone when the name is
// empty, and nothing when the process number is 0.
TEST(PortInUseText, NamesTheHolderAsFarAsItIsKnown) {
    const std::string port = "port COM1 (/dev/ttyS0) is in use by another program";
    EXPECT_EQ(PortInUseText("/dev/ttyS0", "COM1", 1234, "minicom"),
              port + " (minicom, process 1234): close it and try again");
    EXPECT_EQ(PortInUseText("/dev/ttyS0", "COM1", 1234, ""),
              port + " (process 1234): close it and try again");
    EXPECT_EQ(PortInUseText("/dev/ttyS0", "COM1", 0, ""), port + ": close it and try again");
}

// Gives each test a port directory with four kinds of entry and a SerialPort that looks there. The
// port is declared last and so destroyed first, while the operator, the directory and the
// pseudo-terminals still exist.
class OpenFailureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // COM1 is the port that opens, COM2 the one that tests let others hold, COM3 a dangling
        // link and COM4 a plain file.
        dir.Link("COM1", device.farEnd());
        dir.Link("COM2", other.farEnd());
        dir.Link("COM3", "/nonexistent/ttyX");
        dir.File("COM4");
        env.portDir = dir.path();
        env.lockDir.clear();
        port = std::make_unique<SerialPort>(op, env);
        // Listing empties the chosen port, so it has to come before Open() below sets one.
        port->ListPorts();
    }
    bool Open(const std::string& name, uint16_t divisor = 1) {
        port->SetChosenPort(name);
        return port->Open(divisor, 'N');
    }
    // The reasons quote the path inside the port directory, not the terminal that the link leads
    // to.
    std::string PathOf(const std::string& name) const { return dir.path() + "/" + name; }
    // The holder text brings its own leading blank and brackets, as in " (screen, process 1234)";
    // an empty one gives the wording for an unknown holder.
    std::string InUse(const std::string& name, const std::string& holder) const {
        return "port " + name + " (" + PathOf(name) + ") is in use by another program" + holder +
               ": close it and try again";
    }

    PtyPair device, other;
    PortDir dir;
    PortEnvironment env;
    PollOperator op;
    std::unique_ptr<SerialPort> port;
};

TEST_F(OpenFailureTest, EachFailureHasItsReasonAndAGoodOpenClearsIt) {
    EXPECT_EQ(port->OpenFailureReason(), "");  // nothing tried yet
    struct Case {
        const char* what;
        std::string name;
        uint16_t divisor;
        std::string reason;
    };
    // The divisor case uses COM1, which opens otherwise, so the divisor alone can be the cause.
    // "../COM1" is refused for its name, before any path is quoted. The line break turns into "?"
    // in both name and path, which keeps the reason on one line.
    const Case cases[] = {
        {"no port chosen", "", 1,
         "no port chosen: choose one in the port dialog or give its number on the command "
         "line"},
        {"link to nothing", "COM3", 1,
         "port COM3 (" + PathOf("COM3") +
             ") does not exist: check the port number and that the adapter is plugged in"},
        {"plain file", "COM4", 1,
         "port COM4 (" + PathOf("COM4") +
             ") is not a serial port (not a terminal device): check the port name"},
        {"name leaving the directory", "../COM1", 1,
         "port name \"../COM1\" names no device: choose a port from the list"},
        {"divisor 0", "COM1", 0, "port COM1: no line speed given (divisor 0)"},
        {"line break in the name", "CO\nM", 1,
         "port CO?M (" + PathOf("CO?M") +
             ") does not exist: check the port number and that the adapter is plugged in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Open(c.name, c.divisor));
        EXPECT_EQ(port->OpenFailureReason(), c.reason);
        port->Close();  // a port closed without a new open keeps the reason
        EXPECT_EQ(port->OpenFailureReason(), c.reason);
        // COM1 stays open into the next round, so from the second case on the failing Open()
        // starts from an open port and must still return false with its own reason.
        ASSERT_TRUE(Open("COM1"));
        EXPECT_EQ(port->OpenFailureReason(), "");
    }
}

// Without a port directory the number is turned into a device name under devDir, counting from
// zero: COM7 becomes ttyS6. The reason shows both, so the user can see which device was meant.
TEST_F(OpenFailureTest, ComNumberNamesTheDeviceItStandsFor) {
    PortDir devices;  // a /dev without ttyS6
    env.portDir.clear();
    env.devDir = devices.path();
    SerialPort p(op, env);
    p.SetChosenPort("COM7");
    EXPECT_FALSE(p.Open(1, 'N'));
    EXPECT_EQ(p.OpenFailureReason(),
              "port COM7 (" + devices.path() +
                  "/ttyS6) does not exist: check the port number and that the adapter is "
                  "plugged in");
}

// Covers two ways of holding a terminal, an flock and the exclusive mode. Either way the reason
// must give the program name and process number of the child.
TEST_F(OpenFailureTest, PortHeldByAnotherProgramNamesItUntilItEnds) {
    struct Case {
        Hold hold;
        const char* program;
    };
    const Case cases[] = {{Hold::kFlock, "picocom"}, {Hold::kExclusive, "screen"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        HolderProcess holder(c.program, c.hold, other.farEnd());
        // The holder's constructor waits for the child's report, so from here on the port is known
        // to be held.
        ASSERT_TRUE(holder.ok());
        EXPECT_FALSE(Open("COM2"));
        EXPECT_EQ(port->OpenFailureReason(),
                  InUse("COM2", " (" + std::string(c.program) + ", process " +
                                    std::to_string(holder.pid()) + ")"));
        // Returns only after the child has exited. By then its flock is gone, or it has switched
        // the exclusive mode off, so the next Open() does not race with it.
        holder.End();
        EXPECT_TRUE(Open("COM2"));
        EXPECT_EQ(port->OpenFailureReason(), "");
        // Leaves the terminal free for the holder of the next round.
        port->Close();
    }
}

// An flock belongs to the open file, not to the process, so a second open in the same process
// conflicts with it as well. The port is still refused, but the reason must not present this test
// as another program.
TEST_F(OpenFailureTest, HolderInThisProcessIsNotNamedAsAnotherProgram) {
    int held = ::open(other.farEnd().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(Open("COM2"));
    EXPECT_EQ(port->OpenFailureReason(), InUse("COM2", ""));
    ::close(held);
}

TEST_F(OpenFailureTest, LiveLockFileNamesItsProcess) {
    // Pseudo-terminals have no lock files; the multiplexer /dev/ptmx is a
    // terminal outside /dev/pts and so gets one, LCK..ptmx.
    int probe = ::open("/dev/ptmx", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // Some restricted environments have no usable multiplexer, and the rest depends on opening it.
    if (probe < 0) GTEST_SKIP() << "no /dev/ptmx";
    ::close(probe);
    PortDir ports, locks;
    ports.Link("COM9", "/dev/ptmx");
    env.portDir = ports.path();
    env.lockDir = locks.path();
    SerialPort p(op, env);
    // The lock file is named after the device that the link leads to, not after COM9.
    const std::string lockFile = locks.path() + "/LCK..ptmx";

    // This child opens nothing, so only the lock file can give it away.
    HolderProcess holder("minicom", Hold::kNothing);
    ASSERT_TRUE(holder.ok());
    // The temporary stream is closed at the end of the statement, so the number is in the file
    // before Open() reads it. The file holds no program name; "minicom" has to be found from the
    // process number.
    std::ofstream(lockFile) << "  " << holder.pid() << "\n";
    p.SetChosenPort("COM9");
    EXPECT_FALSE(p.Open(1, 'N'));
    EXPECT_EQ(p.OpenFailureReason(), "port COM9 (" + ports.path() +
                                         "/COM9) is in use by another program (minicom, "
                                         "process " +
                                         std::to_string(holder.pid()) +
                                         "): close it and try again");
    // End() also reaps the child; until then its process number would still be taken.
    holder.End();  // the lock file is stale now and gets replaced
    EXPECT_TRUE(p.Open(1, 'N'));
    EXPECT_EQ(p.OpenFailureReason(), "");
    p.Close();
    ::unlink(lockFile.c_str());
}

}  // namespace
}  // namespace isp::serial
