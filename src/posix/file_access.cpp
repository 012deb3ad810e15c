#include "platform/file_access.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace isp::platform {

FileReader::FileReader(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        handle_ = fd;
        size_ = static_cast<uint64_t>(st.st_size);
    } else if (fd >= 0) {
        ::close(fd);
    }
}

FileReader::~FileReader() {
    if (handle_ != kClosed) ::close(static_cast<int>(handle_));
}

bool FileReader::ReadAt(uint64_t offset, uint8_t* buffer, std::size_t n) const {
    if (handle_ == kClosed) return false;
    std::size_t done = 0;
    while (done < n) {
        ssize_t got = ::pread(static_cast<int>(handle_), buffer + done, n - done,
                              static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

std::string OwnExecutablePath() {
    return "/proc/self/exe";
}

std::string FullPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
    return path;
}

bool IsReadable(const std::string& path) {
    return ::access(path.c_str(), R_OK) == 0;
}

bool AppendWholeLine(const std::string& path, const std::string& text, std::string& error) {
    // The line is complete before the file is touched, and goes out in one
    // write(): O_APPEND puts it at the end, the lock keeps the writes of
    // other stations from landing in the middle of a long line.
    const std::string line = text + "\n";
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    int locked;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    struct stat before {};
    const bool sized = ::fstat(fd, &before) == 0;
    ssize_t written;
    while ((written = ::write(fd, line.data(), line.size())) < 0 && errno == EINTR) {
    }
    const bool whole = written == static_cast<ssize_t>(line.size());
    if (!whole) {
        error = written < 0 ? std::strerror(errno) : "only part of the line could be written";
        // Under the lock nobody else has appended since: the file's old
        // length is where the line began.
        if (written > 0 && sized && S_ISREG(before.st_mode) && ::ftruncate(fd, before.st_size) != 0)
            error += "; the part written could not be removed";
    }
    ::close(fd);  // also releases the lock
    return whole;
}

}  // namespace isp::platform
