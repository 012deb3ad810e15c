/*
 * Opens a path for appending events, as a FIFO that already has a reader or as a regular file, and
 * returns a stdio stream that owns the descriptor.
 */
#include "platform/event_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix/open_regular.h"

namespace isp::platform {

std::FILE* OpenEventFile(const std::string& path, std::string& error) {
    struct stat info {};
    const bool fifo = ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
    int fd = -1;
    int openError = 0;
    if (fifo) {
        // O_NONBLOCK: a FIFO nobody reads fails at once (ENXIO) instead of
        // waiting.
        fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        // With a reader present the descriptor blocks again, so a full pipe delays writes instead
        // of failing them with EAGAIN.
        if (fd < 0)
            openError = errno;
        else
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    } else {
        fd = OpenRegular(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0600, openError);
    }
    if (fd < 0) {
        error = openError == ENXIO ? "nobody reads the FIFO"
                : openError != 0   ? std::strerror(openError)
                                   : "not a regular file or a FIFO";
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "a");
    if (!file) {
        // Read errno before close, which may overwrite it; file is null here, so the caller gets
        // null.
        error = std::strerror(errno);
        ::close(fd);
    }
    return file;
}

}  // namespace isp::platform
