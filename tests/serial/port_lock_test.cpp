#include "serial/port_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "pty_pair.h"

namespace isp::serial {
namespace {

// A process number that belonged to a process that has ended.
int DeadPid() {
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(UucpLockFile, LiveOwnersKeepThePortStaleFilesAreReplaced) {
    test::PortDir dir;
    const std::string path = dir.path() + "/LCK..ttyUSB0";
    struct Case {
        const char* what;
        std::string content;  // empty = no file
        bool claimed;
    };
    const Case cases[] = {
        {"no file", "", true},
        {"live owner", "         1\n", false},
        {"dead owner", "  " + std::to_string(DeadPid()) + "\n", true},
        {"garbage", "junk\n", true},
        {"own file", std::to_string(::getpid()) + "\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(path.c_str());
        if (!c.content.empty()) std::ofstream(path) << c.content;
        EXPECT_EQ(ClaimLockFile(path), c.claimed);
        EXPECT_EQ(LockFileOwner(path), c.claimed ? ::getpid() : 1);
    }
    ::unlink(path.c_str());
    // A lock directory the tool cannot write is no reason to refuse the port.
    EXPECT_TRUE(ClaimLockFile("/nonexistent/LCK..ttyS0"));
}

TEST(UucpLockFile, OwnerInBinaryForm) {
    test::PortDir dir;
    const std::string path = dir.path() + "/LCK..ttyS0";
    const int pid = 4321;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(&pid), sizeof pid);
    EXPECT_EQ(LockFileOwner(path), 4321);
    ::unlink(path.c_str());
}

}  // namespace
}  // namespace isp::serial
