#include "holder_process.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace isp::test {

HolderProcess::HolderProcess(const std::string& program, Hold hold, const std::string& devicePath) {
    int ready[2], done[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    if (::pipe2(done, O_CLOEXEC) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    const char* path = devicePath.c_str();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(ready[0]);
        ::close(done[1]);  // so the parent's close ends the wait below
        ::alarm(10);       // never outlive a failed test
        ::prctl(PR_SET_NAME, program.c_str());
        // Drop the descriptors inherited from the test (its pseudo-terminals,
        // other holders' pipes), so the child has open only what it opens.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != ready[1] && fd != done[0]) ::close(fd);
        bool held = true;
        int fd = -1;
        if (hold != Hold::kNothing) {
            fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
            held = fd >= 0 && (hold != Hold::kFlock || ::flock(fd, LOCK_EX | LOCK_NB) == 0) &&
                   (hold != Hold::kExclusive || ::ioctl(fd, TIOCEXCL) == 0);
        }
        char c = held ? '1' : '0';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(done[0], &c, 1);
        // On a pseudo-terminal the exclusive mode outlives the close.
        if (hold == Hold::kExclusive) ::ioctl(fd, TIOCNXCL);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    done_ = done[1];
    char c = 0;
    ok_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1 && c == '1';
    ::close(ready[0]);
}

HolderProcess::~HolderProcess() {
    End();
}

void HolderProcess::End() {
    if (done_ >= 0) ::close(done_);
    done_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace isp::test
