/*
 * Gives the port tests a simulated device on real pseudo-terminals. A pair's master is the end the
 * test writes and reads, while the tool opens the slave by its path. Bytes written to the master
 * pass through the line discipline, so sending watches the slave's input queue through a second
 * descriptor and returns once it has grown enough. Receiving polls and reads the master until
 * enough bytes came or the line fell silent. Temporary directories of symbolic links give the
 * slaves their port names, and the operator and CPU clock let tests check how waiting is done.
 */
#include "pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "platform/clock.h"

namespace isp::test {

PtyPair::PtyPair() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // The slave cannot be opened until unlockpt has succeeded, so both calls must come before the
    // open below.
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    slavePath_ = ::ptsname(master_);
    // Held open without any lock so the far end survives between the tool's
    // opens, as a real port does.
    keepSlave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

PtyPair::~PtyPair() {
    if (keepSlave_ >= 0) ::close(keepSlave_);
    if (master_ >= 0) ::close(master_);
}

namespace {

// Generous: the bytes usually pass at once, but a loaded machine may hold
// the line discipline's work back for a long moment.
constexpr uint32_t kSendLimitMs = 5000;

// Bytes waiting in the far end's input queue.
int Queued(int slave) {
    int queued = 0;
    return ::ioctl(slave, FIONREAD, &queued) == 0 ? queued : -1;
}

}  // namespace

bool PtyPair::Send(const std::string& bytes) {
    const uint32_t start = platform::TickCount();
    auto inTime = [start] { return platform::TickCount() - start < kSendLimitMs; };
    // Taken before the first write, because bytes left unread by an earlier Send still count: 3
    // waiting and 5 new ones make the target 8.
    const int before = Queued(keepSlave_);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else {
            // A full queue makes the non-blocking write fail. The time limit is shared with the
            // wait below, not started afresh.
            if (!inTime()) return false;
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 100);
        }
    }
    // The line discipline passes the bytes to the far end on its own time.
    const int expected = before + static_cast<int>(bytes.size());
    while (Queued(keepSlave_) < expected) {
        if (before < 0 || !inTime()) return false;
        ::usleep(1000);
    }
    return true;
}

std::string PtyPair::Drain(int waitMs) {
    // The cast wraps -1 to the largest size, so only silence or a failed read ends the loop.
    return Receive(static_cast<std::size_t>(-1), waitMs);
}

std::string PtyPair::Receive(std::size_t count, int waitMs) {
    std::string got;
    char buffer[4096];
    while (got.size() < count) {
        pollfd p{master_, POLLIN, 0};
        // The wait starts again for each chunk, so it limits the gap between bytes and not the
        // whole time.
        if (::poll(&p, 1, waitMs) <= 0) break;
        // Never asks for more than is still missing; later bytes stay queued for the next call.
        ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, count - got.size()));
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

void PtyPair::CloseMaster() {
    if (keepSlave_ >= 0) ::close(keepSlave_);
    // The destructor skips descriptors of -1, so a number the system has since reused is not
    // closed by mistake.
    keepSlave_ = -1;
    ::close(master_);
    master_ = -1;
}

PortDir::PortDir() {
    char pattern[] = "/tmp/isp-ports-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("no temporary directory");
    path_ = pattern;
}

PortDir::~PortDir() {
    // rmdir removes only an empty directory, so the entries go first. One already taken away by
    // Remove merely fails to unlink.
    for (const std::string& e : entries_) ::unlink((path_ + "/" + e).c_str());
    ::rmdir(path_.c_str());
}

void PortDir::Link(const std::string& name, const std::string& target) {
    if (::symlink(target.c_str(), (path_ + "/" + name).c_str()) != 0)
        throw std::runtime_error("cannot link " + name);
    entries_.push_back(name);
}

void PortDir::Remove(const std::string& name) {
    ::unlink((path_ + "/" + name).c_str());
}

void PortDir::File(const std::string& name) {
    std::FILE* f = std::fopen((path_ + "/" + name).c_str(), "w");
    if (!f) throw std::runtime_error("cannot make " + name);
    std::fclose(f);
    entries_.push_back(name);
}

void PollOperator::ProcessMessages(int wakeFd) {
    ++pumpCalls;
    if (onPump) onPump(pumpArg);
    platform::WaitReadable(wakeFd, 5);
}

uint32_t PollOperator::TickCount() {
    return platform::TickCount();
}

void PollOperator::Sleep(uint32_t ms) {
    platform::SleepMs(ms);
}

double CpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace isp::test
