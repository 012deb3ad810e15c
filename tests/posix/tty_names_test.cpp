// The COM names of Linux ttys and the device path a port name opens there.
#include "posix/tty_names.h"

#include <gtest/gtest.h>

#include "serial/port_environment.h"

namespace isp::serial {
namespace {

// Each family gets 32 COM numbers: ttyS from 1, ttyUSB from 33, ttyACM from 65, so ttyUSB31 is 33
// + 31 = COM64. A tty number of 32 or more, a leading zero, a missing number or another family
// keeps the kernel name.
TEST(PortNamesOnLinux, ComNumbersMapToTheThreeDeviceFamilies) {
    struct Case {
        const char* kernel;
        const char* listed;
    };
    const Case cases[] = {
        {"ttyS0", "COM1"},    {"ttyS31", "COM32"},   {"ttyS32", "ttyS32"},
        {"ttyUSB0", "COM33"}, {"ttyUSB31", "COM64"}, {"ttyUSB32", "ttyUSB32"},
        {"ttyACM0", "COM65"}, {"ttyACM31", "COM96"}, {"ttyAMA0", "ttyAMA0"},
        {"ttyS01", "ttyS01"}, {"ttyUSB", "ttyUSB"},  {"rfcomm0", "rfcomm0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ListedNameOf(c.kernel), c.listed);
        const std::string back = KernelNameOfCom(c.listed);
        // A name listed unchanged is no COM name, so there is no way back to check.
        if (std::string(c.kernel) != c.listed) {
            EXPECT_EQ(back, c.kernel);
        }
    }
    for (const char* none : {"COM0", "COM97", "COM256", "COM01", "COM", "COM1x", "ttyS0"})
        EXPECT_EQ(KernelNameOfCom(none), "") << none;
}

TEST(PortNamesOnLinux, DevicePathOfANameStaysInsideItsDirectory) {
    PortEnvironment machine;
    PortEnvironment dir;
    dir.portDir = "/tmp/ports";
    struct Case {
        const PortEnvironment* env;
        const char* name;
        const char* path;
    };
    // Without a port directory COM40 becomes ttyUSB7 (40 - 33), while COM97, past the last family,
    // is taken literally. With one, even COM1 stays as it is. An empty name, dot-dot or a slash
    // gives an empty path.
    const Case cases[] = {
        {&machine, "COM1", "/dev/ttyS0"},
        {&machine, "COM40", "/dev/ttyUSB7"},
        {&machine, "COM96", "/dev/ttyACM31"},
        {&machine, "COM97", "/dev/COM97"},
        {&machine, "ttyAMA0", "/dev/ttyAMA0"},
        {&dir, "COM7", "/tmp/ports/COM7"},
        {&dir, "COM1", "/tmp/ports/COM1"},
        {&machine, "", ""},
        {&machine, "../sda", ""},
        {&dir, "..", ""},
        {&dir, "a/b", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(DevicePathOf(c.name, *c.env), c.path) << c.name;
}

}  // namespace
}  // namespace isp::serial
