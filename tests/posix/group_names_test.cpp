// Naming the group of a port without the C library's name service: the group
// file read directly, and the number where it names nothing.
#include "posix/group_names.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "pty_pair.h"
#include "serial/open_failure.h"

namespace isp::serial {
namespace {

TEST(GroupNames, ReadsTheGroupFileAndFallsBackToTheNumber) {
    test::PortDir dir;
    const std::string file = dir.path() + "/group";
    std::ofstream(file) << "root:x:0:\n"
                           "# a comment:x:20:\n"
                           "+nisgroup:::\n"
                           "damaged line 20\n"
                           "dialout:x:20:alice,bob\n"
                           "uucp:x:10\n"
                           "plugdev:x:46:alice";  // no newline at the end
    struct Case {
        unsigned gid;
        const char* file;
        const char* name;   // GroupNameFromFile
        const char* label;  // GroupLabel
    };
    const std::string missing = dir.path() + "/no-such-file";
    const Case cases[] = {
        {20, file.c_str(), "dialout", "dialout"},
        {0, file.c_str(), "root", "root"},
        {10, file.c_str(), "uucp", "uucp"},
        {46, file.c_str(), "plugdev", "plugdev"},
        {2, file.c_str(), "", "2"},
        {200, file.c_str(), "", "200"},
        {20, missing.c_str(), "", "20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.gid) + " in " + c.file);
        EXPECT_EQ(GroupNameFromFile(c.gid, c.file), c.name);
        EXPECT_EQ(GroupLabel(c.gid, c.file), c.label);
    }
}

// A statically linked tool on a machine whose group file does not name the
// port's group still says which group to join, by its number; root's group,
// by name or number, is no advice.
TEST(GroupNames, PermissionTextNamesAnUnnamedGroupByItsNumber) {
    EXPECT_EQ(OpenFaultText(OpenFaultOf(EACCES, "20"), "/dev/ttyUSB0", "COM33"),
              "permission denied on port COM33 (/dev/ttyUSB0): add the user to group 20 "
              "(sudo usermod -aG 20 $USER), then log in again");
    EXPECT_EQ(OpenFaultText(OpenFaultOf(EACCES, "0"), "/dev/ttyUSB0", "COM33"),
              "permission denied on port COM33 (/dev/ttyUSB0): ask the administrator for read "
              "and write access to /dev/ttyUSB0");
}

}  // namespace
}  // namespace isp::serial
