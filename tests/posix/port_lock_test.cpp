#include "posix/port_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "holder_process.h"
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

// The lock folder is writable by every local user, who may plant anything
// as the lock file: a FIFO must not hang the open, a link to a file naming a
// live process must not refuse the port.  Both count as stale and give way.
TEST(UucpLockFile, PlantedFifoOrLinkIsStale) {
    test::PortDir dir;
    const std::string path = dir.path() + "/LCK..ttyUSB1";
    const std::string target = dir.path() + "/live-owner";
    std::ofstream(target) << "         1\n";  // init: always alive
    struct Case {
        const char* what;
        bool (*plant)(const std::string& path, const std::string& target);
    };
    const Case cases[] = {
        {"fifo",
         [](const std::string& p, const std::string&) { return ::mkfifo(p.c_str(), 0666) == 0; }},
        {"link to a live owner's file",
         [](const std::string& p, const std::string& t) {
             return ::symlink(t.c_str(), p.c_str()) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(path.c_str());
        ASSERT_TRUE(c.plant(path, target));
        ::alarm(10);  // a blocked open ends the test program instead of hanging it
        EXPECT_EQ(LockFileOwner(path), 0);
        EXPECT_TRUE(ClaimLockFile(path));
        ::alarm(0);
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(LockFileOwner(path), ::getpid());
        std::ifstream kept(target);  // the link's target is left as it was
        std::string line;
        std::getline(kept, line);
        EXPECT_EQ(line, "         1");
    }
    ::unlink(path.c_str());
    ::unlink(target.c_str());
}

using test::HolderProcess;
using Hold = HolderProcess::Hold;

TEST(PortLockRefusal, TellsWhichCheckRefusedAndWhoHoldsThePort) {
    test::PtyPair pty;
    test::PortDir files, locks;
    files.File("ttyQ9");  // stands in for a device with lock files (not a pseudo-terminal)
    const std::string lockFile = locks.path() + "/LCK..ttyQ9";
    struct Case {
        const char* program;
        Hold hold;
        std::string device;  // what the tool opens
        PortRefusal::By by;
    };
    const Case cases[] = {
        {"picocom", Hold::kFlock, pty.farEnd(), PortRefusal::By::kFlock},
        {"screen", Hold::kExclusive, pty.farEnd(), PortRefusal::By::kExclusive},
        {"minicom", Hold::kNothing, files.path() + "/ttyQ9", PortRefusal::By::kLockFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        HolderProcess holder(c.program, c.hold, c.device);
        ASSERT_TRUE(holder.ok());
        if (c.by == PortRefusal::By::kLockFile)
            std::ofstream(lockFile) << std::to_string(holder.pid()) << "\n";
        EXPECT_EQ(ProgramName(holder.pid()), c.program);
        int fd = ::open(c.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        PortLock lock;
        EXPECT_FALSE(lock.Acquire(fd, c.device, locks.path()));
        EXPECT_EQ(lock.Refusal().by, c.by);
        EXPECT_EQ(lock.Refusal().pid, holder.pid());
        holder.End();
        EXPECT_TRUE(lock.Acquire(fd, c.device, locks.path()));
        EXPECT_EQ(lock.Refusal().by, PortRefusal::By::kNone);
        EXPECT_EQ(lock.Refusal().pid, 0);
        lock.Release();
        ::close(fd);
    }
    ::unlink(lockFile.c_str());
}

TEST(PortLockRefusal, NoBystanderIsBlamedForTheExclusiveMode) {
    // The kernel does not say who set the exclusive mode: one other process
    // with the port open is named, two are not, and this process never is.
    test::PtyPair pty;
    EXPECT_EQ(OtherProcessWithOpen(pty.farEnd()), 0);  // only this process has it open
    HolderProcess first("first", Hold::kOpen, pty.farEnd());
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(OtherProcessWithOpen(pty.farEnd()), first.pid());
    HolderProcess second("second", Hold::kOpen, pty.farEnd());
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(OtherProcessWithOpen(pty.farEnd()), 0);
    EXPECT_EQ(OtherProcessWithOpen("/nonexistent/ttyX"), 0);
    EXPECT_EQ(ProgramName(DeadPid()), "");
}

}  // namespace
}  // namespace isp::serial
