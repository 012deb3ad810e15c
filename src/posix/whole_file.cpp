/*
 * Reads a regular file into memory, replaces a file by way of a temporary one, and fetches
 * permission bits. Reading and writing both loop because one call may move only part of the data,
 * and both return false with a text in error on failure.
 */
#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace isp::platform {

bool ReadWholeFile(const std::string& path, Bytes& data, std::string& error) {
    data.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st {};
    // Checking the open descriptor rather than the path ensures that the file examined is the one
    // read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        ::close(fd);
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        data.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return true;
}

bool WriteFileAtomically(const std::string& path, const Bytes& data, FileModeBits mode,
                         std::string& error) {
    // The temporary sits beside the target because rename cannot cross file systems.
    std::string temp = path + ".tmp-XXXXXX";
    const int fd = ::mkstemp(&temp[0]);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // The mask can be read only by setting it, hence the second call. fchmod does not apply it, so
    // that is done by hand: 0666 under mask 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = ::fchmod(fd, mode & ~mask) == 0;
    std::size_t done = 0;
    while (ok && done < data.size()) {
        const ssize_t put = ::write(fd, data.data() + done, data.size() - done);
        if (put < 0 && errno == EINTR) continue;
        ok = put > 0;
        if (ok) done += static_cast<std::size_t>(put);
    }
    // Flushed before the rename, so that a crash does not leave the target name on incomplete
    // data.
    ok = ok && ::fsync(fd) == 0;
    if (!ok) error = std::strerror(errno);
    // Closes after a failure too, but keeps the earlier error text.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = std::strerror(errno);
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = std::strerror(errno);
    }
    // Until the rename succeeds the old target is untouched, so removing the temporary undoes
    // everything.
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

FileModeBits FileMode(const std::string& path, FileModeBits fallback) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fallback;
    return st.st_mode & 07777;
}

}  // namespace isp::platform
