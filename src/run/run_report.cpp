#include "run/run_report.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace isp {

const char* PhaseName(RunPhase phase) {
    switch (phase) {
        case RunPhase::Entry:
            return "entry";
        case RunPhase::Handshake:
            return "handshake";
        case RunPhase::VersionCheck:
            return "version_check";
        case RunPhase::Erase:
            return "erase";
        case RunPhase::BlankCheck:
            return "blank_check";
        case RunPhase::Programming:
            return "programming";
        case RunPhase::Verify:
            return "verify";
        case RunPhase::Closing:
            return "closing";
    }
    return "";
}

const char* ResultMeaning(int result) {
    switch (result) {
        case 0:
            return "nothing run";
        case 1:
            return "no usable program";
        case 2:
            return "port failed to open";
        case 3:
            return "no ISP mode";
        case 4:
            return "ISP mode reached, then ended early";
        case 5:
            return "device already holds the program";
        case 6:
            return "finished";
        default:
            return "unknown";
    }
}

void RunReport::EnterPhase(RunPhase phase, uint32_t now) {
    LeavePhase(now);
    current_ = last_ = static_cast<int>(phase);
}

void RunReport::LeavePhase(uint32_t now) {
    // The clock wraps modulo 2^32; the difference is right across the wrap.
    if (current_ >= 0) phaseMs[static_cast<std::size_t>(current_)] += now - since_;
    current_ = -1;
    since_ = now;
}

bool RunReport::LastPhase(RunPhase& phase) const {
    if (last_ < 0) return false;
    phase = static_cast<RunPhase>(last_);
    return true;
}

std::string TrimmedText(std::string text) {
    const std::size_t end = text.find_last_not_of(std::string(" \0", 2));
    text.resize(end == std::string::npos ? 0 : end + 1);
    return text;
}

std::string UtcTimestamp(std::time_t t) {
    std::tm utc{};
    char text[32] = {};
    if (!::gmtime_r(&t, &utc) || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0)
        return std::string();
    return text;
}

std::string UtcTimestamp() {
    return UtcTimestamp(std::time(nullptr));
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

}  // namespace isp
