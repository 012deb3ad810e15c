#include "posix/open_regular.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace isp::platform {

int OpenRegular(const std::string& path, int flags, mode_t mode, int& openError) {
    // O_NONBLOCK: an open of a FIFO returns at once, and is refused below.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        openError = errno;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        openError = 0;
        return -1;
    }
    return fd;
}

}  // namespace isp::platform
