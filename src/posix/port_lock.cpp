#include "posix/port_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "posix/open_regular.h"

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

// The process number of a /proc entry name, 0 for other entries.
int PidOfEntry(const char* name) {
    int pid = 0;
    for (const char* c = name; *c; ++c) {
        if (!std::isdigit(static_cast<unsigned char>(*c)) || pid > (INT_MAX - 9) / 10) return 0;
        pid = pid * 10 + (*c - '0');
    }
    return pid;
}

bool HasOpen(int pid, const std::string& target) {
    const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(fdDir.c_str());
    if (!dir) return false;  // gone, or another user's process
    bool found = false;
    char link[PATH_MAX];
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        // readlink reads the kernel's name of the open file and never touches
        // the file itself, so a hung file system cannot stall the search.
        ssize_t n = ::readlink((fdDir + "/" + e->d_name).c_str(), link, sizeof link);
        if (n > 0 && static_cast<std::size_t>(n) == target.size() &&
            target.compare(0, target.size(), link, static_cast<std::size_t>(n)) == 0) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace

bool ClaimLockFile(const std::string& path, int* holder) {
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
        if (ProcessAlive(owner)) {
            if (holder) *holder = owner;
            return false;
        }
        ::unlink(path.c_str());  // stale: its process is gone
    }
    return true;
}

int LockFileOwner(const std::string& path) {
    // The lock folder is open to every local user: a link or a FIFO planted
    // as the lock file is neither followed nor waited on.  Anything but a
    // regular file names no owner, so it counts as stale.
    int refused = 0;
    const int fd = platform::OpenRegular(path, O_RDONLY | O_NOFOLLOW, 0, refused);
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

int FlockHolder(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return 0;
    std::ifstream locks("/proc/locks");
    std::string line;
    // "1: FLOCK  ADVISORY  WRITE 1234 00:05:87 0 EOF"; waiters show "->"
    // before the type and hold nothing.
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string id, type, kind, mode, file;
        int pid = 0;
        if (!(fields >> id >> type >> kind >> mode >> pid >> file) || type != "FLOCK") continue;
        // The file system's device numbers in hex, the inode in decimal.
        unsigned devMajor = 0, devMinor = 0;
        unsigned long inode = 0;
        if (std::sscanf(file.c_str(), "%x:%x:%lu", &devMajor, &devMinor, &inode) != 3) continue;
        if (devMajor != major(st.st_dev) || devMinor != minor(st.st_dev) || inode != st.st_ino)
            continue;
        if (pid != ::getpid() && ProcessAlive(pid)) return pid;
    }
    return 0;
}

int OtherProcessWithOpen(const std::string& devicePath) {
    char real[PATH_MAX];
    if (!::realpath(devicePath.c_str(), real)) return 0;
    const std::string target = real;
    DIR* proc = ::opendir("/proc");
    if (!proc) return 0;
    int holder = 0;
    while (dirent* e = ::readdir(proc)) {
        int pid = PidOfEntry(e->d_name);
        if (pid <= 0 || pid == ::getpid() || !HasOpen(pid, target)) continue;
        if (holder != 0) {
            holder = 0;  // more than one: cannot tell which holds it
            break;
        }
        holder = pid;
    }
    ::closedir(proc);
    return holder;
}

std::string ProgramName(int pid) {
    if (pid <= 0) return {};
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

bool PortLock::Acquire(int fd, const std::string& devicePath, const std::string& lockDir) {
    Release();
    refusal_ = PortRefusal{};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        refusal_ = {PortRefusal::By::kFlock, FlockHolder(fd)};
        return false;
    }
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive) {
        ::flock(fd, LOCK_UN);
        // The kernel does not record who set the exclusive mode; the one
        // other process with the port open is the likely holder.
        refusal_ = {PortRefusal::By::kExclusive, OtherProcessWithOpen(devicePath)};
        return false;
    }
    std::string lockFile = LockFileFor(devicePath, lockDir);
    int owner = 0;
    if (!lockFile.empty() && !ClaimLockFile(lockFile, &owner)) {
        ::flock(fd, LOCK_UN);
        refusal_ = {PortRefusal::By::kLockFile, owner};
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
