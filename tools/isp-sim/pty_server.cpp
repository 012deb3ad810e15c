#include "pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "line_settings.h"

namespace isp::sim {

namespace {

constexpr uint64_t kClosedProbeUs = 10000;  // how often a closed slave is looked at again
// How often the tool's line speed is sampled while the port is open.  The
// master is not told of a speed change, and a tool that writes and at once
// reopens the port at another speed leaves its bytes to be read after the
// change; bytes are therefore heard at the speed sampled before them too.
constexpr uint64_t kSpeedSampleUs = 2000;

// Ten bit times (start, 8 data, stop) per byte.
uint64_t ByteTimeUs(uint32_t baud) {
    return baud ? 10000000ull / baud : 0;
}

}  // namespace

PtyServer::PtyServer(DeviceModel& model, const SimOptions& options)
    : model_(model), options_(options), adapter_(options.adapter) {}

PtyServer::~PtyServer() {
    Close();
    if (master_ >= 0) ::close(master_);
}

uint64_t PtyServer::Now() const {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

bool PtyServer::Open(std::string& error) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    char name[256];
    if (ptsname_r(master_, name, sizeof name) != 0) {
        error = "cannot name the pseudo-terminal";
        return false;
    }
    slavePath_ = name;
    // Raw 8-bit at 9,600 until the tool sets its own line: no echo, no
    // translation of CR or LF.
    SetLineSettings(master_, LineSettings{9600, 'N'});
    if (!options_.traceFile.empty() && !trace_.Open(options_.traceFile)) {
        error = "cannot write the trace file " + options_.traceFile;
        return false;
    }
    struct stat st {};
    if (lstat(options_.linkPath.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            error = options_.linkPath + " exists and is not a link";
            return false;
        }
        ::unlink(options_.linkPath.c_str());
    }
    if (symlink(slavePath_.c_str(), options_.linkPath.c_str()) != 0) {
        error = "cannot make the link " + options_.linkPath + ": " + std::strerror(errno);
        return false;
    }
    linked_ = true;
    startUs_ = Now();
    return true;
}

void PtyServer::Close() {
    if (linked_) ::unlink(options_.linkPath.c_str());
    linked_ = false;
}

void PtyServer::TraceNotes(uint64_t now) {
    for (const std::string& n : model_.TakeNotes()) trace_.Note(now - startUs_, n);
}

void PtyServer::TakeModelOutput() {
    for (const Emission& e : model_.TakeOutput())
        for (char c : e.bytes) out_.push_back({static_cast<uint8_t>(c), e.baud, e.parity, e.atUs});
}

PtyServer::ChunkEnd PtyServer::WriteChunk(std::size_t count, uint64_t now, std::size_t& gone) {
    Bytes chunk;
    const uint32_t baud = out_.front().baud;
    const char parity = out_.front().parity;
    for (std::size_t i = 0; i < count; ++i) chunk.push_back(static_cast<char>(out_[i].byte));
    LineSettings tool;
    const bool known = ReadLineSettings(master_, tool);
    const bool garbled = !known || !SameSpeed(tool.baud, baud);
    Bytes wire = chunk;
    if (garbled)
        for (char& c : wire) c = static_cast<char>(GarbleByte(static_cast<uint8_t>(c)));
    gone = 0;
    if (!slaveOpen_) {
        trace_.Note(now - startUs_, "port closed: " + std::to_string(count) + " bytes lost");
        out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(count));
        gone = count;
        return ChunkEnd::Lost;
    }
    const ssize_t n = ::write(master_, wire.data(), wire.size());
    if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) {
            writeBlocked_ = errno == EAGAIN;  // full: try again on POLLOUT
            return ChunkEnd::Full;
        }
        trace_.Note(now - startUs_, "write failed: bytes lost");
        out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(count));
        slaveOpen_ = false;
        gone = count;
        return ChunkEnd::Lost;
    }
    writeBlocked_ = false;
    const auto written = static_cast<std::size_t>(n);
    trace_.Bytes(now - startUs_, "tx", baud, parity, chunk.substr(0, written), garbled);
    stats_.txBytes += written;
    stats_.txWireUs += written * ByteTimeUs(baud);
    out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(written));
    gone = written;
    return written < count ? ChunkEnd::Partly : ChunkEnd::Written;
}

void PtyServer::WriteDue(uint64_t now) {
    if (adapter_.Active()) return WriteThroughAdapter(now);
    while (!out_.empty()) {
        Pending& p = out_.front();
        uint64_t at = p.atUs;
        // Paced, a byte reaches the tool one byte time after it started.
        if (options_.wire) at = std::max(at, lastOutUs_) + ByteTimeUs(p.baud);
        if (at > now) return;
        // Without pacing a run of due bytes of one speed goes out in one write.
        std::size_t count = 0;
        while (count < out_.size() && out_[count].baud == p.baud &&
               out_[count].parity == p.parity && out_[count].atUs <= now &&
               (count == 0 || !options_.wire))
            ++count;
        std::size_t gone = 0;
        const ChunkEnd end = WriteChunk(count, now, gone);
        if (end == ChunkEnd::Full) return;
        if (end == ChunkEnd::Lost) continue;
        lastOutUs_ = options_.wire ? at : now;
        if (end == ChunkEnd::Partly) return;
    }
}

void PtyServer::WriteThroughAdapter(uint64_t now) {
    // The line carries the bytes to the chip (paced with --wire).
    while (atChip_ < out_.size()) {
        const Pending& p = out_[atChip_];
        uint64_t at = p.atUs;
        if (options_.wire) at = std::max(at, lastOutUs_) + ByteTimeUs(p.baud);
        if (at > now) break;
        adapter_.Arrive(at);
        lastOutUs_ = options_.wire ? at : now;
        ++atChip_;
    }
    released_ += adapter_.HandOver(now);
    // What the chip handed over goes to the tool, a run of one speed at a time.
    while (released_ > 0) {
        std::size_t count = 0;
        while (count < released_ && out_[count].baud == out_.front().baud &&
               out_[count].parity == out_.front().parity)
            ++count;
        std::size_t gone = 0;
        const ChunkEnd end = WriteChunk(count, now, gone);
        released_ -= gone;
        atChip_ -= gone;
        if (end == ChunkEnd::Full || end == ChunkEnd::Partly) return;
    }
}

void PtyServer::ReadInput(uint64_t now) {
    for (;;) {
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) return;
        LineSettings tool;
        ReadLineSettings(master_, tool);
        if (sampledBaud_ && !SameSpeed(sampledBaud_, tool.baud)) tool.previousBaud = sampledBaud_;
        sampledBaud_ = tool.baud;
        const Bytes data(buffer, static_cast<std::size_t>(n));
        trace_.Bytes(now - startUs_, "rx", tool.baud, tool.parity, data, false);
        stats_.rxBytes += data.size();
        stats_.rxWireUs += data.size() * ByteTimeUs(tool.baud);
        for (char c : data) {
            if (options_.wire) {
                lastInUs_ = std::max(now, lastInUs_) + ByteTimeUs(tool.baud);
                in_.push_back({static_cast<uint8_t>(c), tool, lastInUs_});
            } else {
                model_.Receive(static_cast<uint8_t>(c), tool, now);
            }
        }
    }
}

void PtyServer::DeliverDue(uint64_t now) {
    while (!in_.empty() && in_.front().atUs <= now) {
        const Incoming i = in_.front();
        in_.pop_front();
        model_.Receive(i.byte, i.tool, i.atUs);
    }
}

void PtyServer::Serve(int controlFd) {
    for (;;) {
        uint64_t now = Now();
        DeliverDue(now);
        model_.Advance(now);
        TakeModelOutput();
        TraceNotes(now);
        WriteDue(now);

        uint64_t due = model_.NextDue();
        // Bytes still travelling to the device are handed over together when
        // the last of them has arrived, each with its own arrival time: the
        // device acts on them as if woken for each, and the emulator wakes
        // once per burst instead of once per byte.  A timer of the device
        // that falls inside the burst wakes it earlier, and the bytes that
        // arrived before it are handed over first.
        if (!in_.empty()) due = std::min(due, in_.back().atUs);
        if (adapter_.Active()) {
            // The next byte to reach the chip, the chip's next hand-over, and
            // handed-over bytes still to write.
            if (atChip_ < out_.size()) {
                uint64_t at = out_[atChip_].atUs;
                if (options_.wire) at = std::max(at, lastOutUs_) + ByteTimeUs(out_[atChip_].baud);
                due = std::min(due, at);
            }
            due = std::min(due, adapter_.NextHandOver());
            if (released_ > 0 && !writeBlocked_) due = now;
        } else if (!out_.empty()) {
            uint64_t at = out_.front().atUs;
            if (options_.wire) at = std::max(at, lastOutUs_) + ByteTimeUs(out_.front().baud);
            due = std::min(due, at);
        }
        if (!slaveOpen_) due = std::min(due, now + kClosedProbeUs);
        if (slaveOpen_) {
            LineSettings sample;
            if (ReadLineSettings(master_, sample)) sampledBaud_ = sample.baud;
            due = std::min(due, now + kSpeedSampleUs);
        }
        // Waits to the microsecond: a paced byte that went out a millisecond
        // late would add that to every exchange of a fast line.
        timespec timeout{};
        timespec* timeoutPointer = nullptr;
        if (due != std::numeric_limits<uint64_t>::max()) {
            const uint64_t waitUs = due <= now ? 0 : std::min<uint64_t>(due - now, 1000000);
            timeout.tv_sec = static_cast<time_t>(waitUs / 1000000);
            timeout.tv_nsec = static_cast<long>(waitUs % 1000000) * 1000;
            timeoutPointer = &timeout;
        }

        pollfd fds[2] = {{controlFd, POLLIN, 0}, {master_, 0, 0}};
        nfds_t count = 1;
        if (slaveOpen_) {
            // Writable is asked for only when a write found the pty full: a
            // pty is nearly always writable, and a byte that is not yet due
            // would otherwise wake the loop without end.
            fds[1].events = static_cast<short>(POLLIN | (writeBlocked_ ? POLLOUT : 0));
            count = 2;
        } else {
            // A master without a slave reports POLLHUP at once; probe it
            // without waiting and sleep on the control descriptor instead.
            pollfd probe{master_, POLLIN, 0};
            if (poll(&probe, 1, 0) >= 0 && !(probe.revents & POLLHUP)) {
                slaveOpen_ = true;
                trace_.Note(Now() - startUs_, "port opened");
                continue;
            }
            if (probe.revents & POLLIN) ReadInput(Now());
        }
        if (ppoll(fds, count, timeoutPointer, nullptr) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents & POLLIN) {
            char c = 0;
            if (::read(controlFd, &c, 1) == 1) {
                now = Now();
                if (c == kControlStop) {
                    trace_.Note(now - startUs_, "stop");
                    return;
                }
                if (c == kControlPowerCycle) model_.PowerCycle(now);
                if (c == kControlService) model_.ServiceFunction(now);
            }
        }
        if (count == 2) {
            if (fds[1].revents & POLLIN) ReadInput(Now());
            if (fds[1].revents & POLLHUP) {
                ReadInput(Now());
                slaveOpen_ = false;
                trace_.Note(Now() - startUs_, "port closed");
            }
        }
    }
}

}  // namespace isp::sim
