#include "platform/event_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace isp::platform {

std::FILE* OpenEventFile(const std::string& path, std::string& error) {
    struct stat info {};
    const bool fifo = ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
    // O_NONBLOCK: a FIFO nobody reads fails at once (ENXIO) instead of waiting.
    const int flags = fifo ? O_WRONLY | O_NONBLOCK | O_CLOEXEC
                           : O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) {
        error = errno == ENXIO ? "nobody reads the FIFO" : std::strerror(errno);
        return nullptr;
    }
    if (fifo) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!fifo && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        error = "not a regular file or a FIFO";
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "a");
    if (!file) {
        error = std::strerror(errno);
        ::close(fd);
    }
    return file;
}

}  // namespace isp::platform
