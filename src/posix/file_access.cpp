#include "platform/file_access.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "posix/open_regular.h"

namespace isp::platform {

namespace {

// Opens a file named by a setting without following a symbolic link as its
// own name and without waiting on a FIFO that stands in its place; a file
// that is not a regular one is refused.  The descriptor blocks again once
// open.  -1 with error saying why when refused.
int OpenRegularFile(const std::string& path, int flags, mode_t mode, std::string& error) {
    int openError = 0;
    const int fd = OpenRegular(path, flags | O_NOFOLLOW, mode, openError);
    if (fd < 0) {
        // O_NOFOLLOW refuses a link with ELOOP, and a write-only open that
        // may not wait refuses a FIFO nobody reads with ENXIO: neither text
        // says what the file is.
        error = openError == ELOOP                     ? "it is a symbolic link"
                : openError == ENXIO || openError == 0 ? "it is not a regular file"
                                                       : std::strerror(openError);
        return -1;
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

FileReader::FileReader(const std::string& path, Links links) {
    int refused = 0;
    const int fd =
        OpenRegular(path, O_RDONLY | (links == Links::kRefuse ? O_NOFOLLOW : 0), 0, refused);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0) {
        handle_ = fd;
        size_ = static_cast<uint64_t>(st.st_size);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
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

bool AppendWholeLine(const std::string& path, const std::string& text, std::string& error,
                     const LineWrite& lineWrite) {
    // The line is complete before the file is touched, and goes out in one
    // write(): O_APPEND puts it at the end, the lock keeps the writes of
    // other stations from landing in the middle of a long line.
    const std::string line = text + "\n";
    const int fd = OpenRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, 0644, error);
    if (fd < 0) return false;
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
    int writeError = 0;
    int64_t taken = 0;  // by every write, also those of a line that failed later
    const AppendBytes put = [fd, &writeError, &taken](const char* data, std::size_t size) {
        ssize_t n;
        while ((n = ::write(fd, data, size)) < 0 && errno == EINTR) {
        }
        if (n < 0) writeError = errno;
        if (n > 0) taken += n;
        return static_cast<int64_t>(n);
    };
    const int64_t written = lineWrite ? lineWrite(line, put) : put(line.data(), line.size());
    const bool whole = written == static_cast<int64_t>(line.size());
    if (!whole) {
        error =
            writeError != 0 ? std::strerror(writeError) : "only part of the line could be written";
        // Under the lock nobody else has appended since: the file's old
        // length is where the line began.
        if (taken > 0 && sized && ::ftruncate(fd, before.st_size) != 0)
            error += "; the part written could not be removed";
    }
    ::close(fd);  // also releases the lock
    return whole;
}

std::FILE* OpenLogForAppend(const std::string& path, std::string& error) {
    const int fd = OpenRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, 0600, error);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "a");
    if (file == nullptr) {
        error = std::strerror(errno);
        ::close(fd);
    }
    return file;
}

}  // namespace isp::platform
