/*
 * Checks which ports are offered and under which names, with directories built by the tests
 * standing in for the machine's own. A test fills a fake sysfs tree or a directory of links,
 * points a PortEnvironment at it, and looks at the names from DiscoverPorts, sorted first because
 * their order is not promised, or at the table that SerialPort::ListPorts fills.
 */
#include "serial/port_discovery.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "pty_pair.h"
#include "scripted_operator.h"
#include "serial/serial_port.h"

namespace isp::serial {
namespace {

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// A stand-in for /sys/class/tty with real ports, placeholder 8250 slots and
// virtual terminals.
class FakeSysfs {
  public:
    FakeSysfs() {
        // A writable array, because mkdtemp puts the real name in place of the X's.
        char pattern[] = "/tmp/isp-sysfs-XXXXXX";
        root_ = ::mkdtemp(pattern);
    }
    ~FakeSysfs() { std::system(("rm -rf '" + root_ + "'").c_str()); }
    // Without device the entry looks like a virtual terminal; a null type leaves the type file
    // out, as for the USB ports below.
    void Tty(const std::string& name, bool device, const char* type) {
        const std::string dir = root_ + "/" + name;
        ::mkdir(dir.c_str(), 0755);
        if (device) ::mkdir((dir + "/device").c_str(), 0755);
        if (type) std::ofstream(dir + "/type") << type << "\n";
    }
    const std::string& root() const { return root_; }

  private:
    std::string root_;
};

TEST(PortDiscovery, MachineListHasRealPortsOnlyUnderTheirListedNames) {
    FakeSysfs sys;
    sys.Tty("ttyS0", true, "4");  // on-board 16550A
    sys.Tty("ttyS1", true, "0");  // placeholder slot, no UART
    sys.Tty("ttyS2", true, "0");
    sys.Tty("ttyS40", true, "4");  // beyond the COM range
    sys.Tty("ttyUSB0", true, nullptr);
    sys.Tty("ttyACM3", true, nullptr);
    sys.Tty("ttyAMA0", true, "32");
    sys.Tty("tty0", false, nullptr);  // virtual console
    sys.Tty("console", false, nullptr);
    sys.Tty("ptmx", false, nullptr);
    PortEnvironment env;
    env.sysTtyDir = sys.root();
    // The numbers follow the device kind: ttyS0 is COM1, ttyUSB0 is COM33, and ttyACM3 is COM68,
    // three after COM65 for ttyACM0. ttyS40 and ttyAMA0 keep their own names.
    EXPECT_EQ(Sorted(DiscoverPorts(env)), Sorted({"COM1", "ttyS40", "COM33", "COM68", "ttyAMA0"}));
}

TEST(PortDiscovery, PortDirectoryReplacesTheMachineList) {
    test::PortDir dir;
    dir.Link("COM7", "/dev/null");
    // A link to nothing is still listed; the fault shows only when the port is opened.
    dir.Link("COM12", "/nonexistent");
    dir.Link(".hidden", "/dev/null");
    dir.File("Emulator");
    PortEnvironment env;
    env.sysTtyDir = "/nonexistent";
    env.portDir = dir.path();
    EXPECT_EQ(Sorted(DiscoverPorts(env)), Sorted({"COM7", "COM12", "Emulator"}));

    // A missing directory gives an empty list, not the machine's ports.
    env.portDir = "/nonexistent/ports";
    EXPECT_TRUE(DiscoverPorts(env).empty());
}

TEST(PortDiscovery, EnvironmentVariableNamesThePortDirectory) {
    ::setenv("ISP_PORT_DIR", "/tmp/some-ports", 1);
    EXPECT_EQ(PortEnvironment::FromProcess().portDir, "/tmp/some-ports");
    ::unsetenv("ISP_PORT_DIR");
    EXPECT_EQ(PortEnvironment::FromProcess().portDir, "");
}

TEST(PortDiscovery, ListPortsSortsThemWithNoneChosen) {
    test::PortDir dir;
    for (const char* name : {"COM10", "COM3", "COM1", "VSP5"}) dir.Link(name, "/dev/null");
    PortEnvironment env;
    env.portDir = dir.path();
    test::ScriptedOperator op;
    SerialPort port(op, env);
    // A chosen port and a pending count are set first, so that the listing has something to clear.
    port.SetChosenPort("COM3");
    port.OutCount = 9;
    port.ListPorts();
    ASSERT_EQ(port.PortCount, 4);
    EXPECT_EQ(port.PortNames[0], "");
    EXPECT_EQ(port.PortNames[1], "COM1");
    EXPECT_EQ(port.PortNames[2], "COM3");
    // Numbers are compared as numbers; plain text order would put COM10 before COM3.
    EXPECT_EQ(port.PortNames[3], "COM10");
    EXPECT_EQ(port.PortNames[4], "VSP5");
    EXPECT_EQ(port.PortNames[5], "");
    EXPECT_EQ(port.OutCount, 0);
    EXPECT_EQ(port.WaitHandle(), -1);
}

TEST(PortDiscovery, ListStopsAtTheTwoHundredFiftyFifthPort) {
    test::PortDir dir;
    for (int i = 1; i <= 300; ++i) dir.Link("COM" + std::to_string(i), "/dev/null");
    PortEnvironment env;
    env.portDir = dir.path();
    test::ScriptedOperator op;
    SerialPort port(op, env);
    port.ListPorts();
    // Slot 0 is kept for the chosen port, so 255 names fill slots 1 to 255 and the other 45 are
    // dropped.
    ASSERT_EQ(port.PortCount, 255);
    EXPECT_EQ(port.PortNames[1], "COM1");
    for (int i = 1; i <= 255; ++i) EXPECT_FALSE(port.PortNames[i].empty()) << i;
    EXPECT_EQ(port.PortNames[0], "");
}

}  // namespace
}  // namespace isp::serial
