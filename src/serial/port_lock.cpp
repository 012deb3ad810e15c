#include "serial/port_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace isp::serial {

namespace {

bool ProcessAlive(int pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// "LCK..ttyUSB0" for /dev/ttyUSB0 (through links, so COM7 of a port directory
// and the device itself share one lock); empty for pseudo-terminals, which
// have no lock-file convention.
std::string LockFileFor(const std::string& devicePath, const std::string& lockDir) {
    if (lockDir.empty()) return {};
    char real[PATH_MAX];
    if (!::realpath(devicePath.c_str(), real)) return {};
    std::string path = real;
    if (path.compare(0, 9, "/dev/pts/") == 0) return {};
    return lockDir + "/LCK.." + path.substr(path.rfind('/') + 1);
}

}  // namespace

bool ClaimLockFile(const std::string& path) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            char text[16];
            int n = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
            bool written = ::write(fd, text, static_cast<size_t>(n)) == n;
            ::close(fd);
            if (!written) ::unlink(path.c_str());
            return true;
        }
        if (errno != EEXIST) return true;
        int owner = LockFileOwner(path);
        if (owner == ::getpid()) return true;
        if (ProcessAlive(owner)) return false;
        ::unlink(path.c_str());  // stale: its process is gone
    }
    return true;
}

int LockFileOwner(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[32] = {};
    ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n == 4 && std::memchr(text, '\n', 4) == nullptr) {
        int binary;
        std::memcpy(&binary, text, sizeof binary);
        return binary > 0 ? binary : 0;
    }
    if (n <= 0) return 0;
    long pid = std::strtol(text, nullptr, 10);
    return pid > 0 && pid < INT_MAX ? static_cast<int>(pid) : 0;
}

bool PortLock::Acquire(int fd, const std::string& devicePath, const std::string& lockDir) {
    Release();
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive) {
        ::flock(fd, LOCK_UN);
        return false;
    }
    std::string lockFile = LockFileFor(devicePath, lockDir);
    if (!lockFile.empty() && !ClaimLockFile(lockFile)) {
        ::flock(fd, LOCK_UN);
        return false;
    }
    ::ioctl(fd, TIOCEXCL);
    fd_ = fd;
    lockFile_ = lockFile;
    return true;
}

void PortLock::Release() {
    if (fd_ < 0) return;
    // The exclusive mode outlives a close on a pseudo-terminal whose master
    // stays open; clear it so the next open of the same port works.
    ::ioctl(fd_, TIOCNXCL);
    ::flock(fd_, LOCK_UN);
    if (!lockFile_.empty() && LockFileOwner(lockFile_) == ::getpid()) ::unlink(lockFile_.c_str());
    fd_ = -1;
    lockFile_.clear();
}

}  // namespace isp::serial
