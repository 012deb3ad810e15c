// Measures the link over a pseudo-terminal pair whose far end answers at once:
//  1. the mean latency that the link and the real pump add to one "L"
//     exchange (request out, four bytes back), against a raw write/poll/read
//     round trip of the same bytes over the same pty;
//  2. the same exchange through the tool's real serial port (opened by name
//     from a port folder, locked, set up with termios2) instead of the
//     minimal pty line, on a second pty pair;
//  3. the CPU time the process uses while AwaitByte waits on a silent line.
// Usage: isp_link_bench [exchanges] [idle seconds]
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <thread>

#include "bench_clock.h"
#include "platform/console_operator.h"
#include "protocol/isp_link.h"
#include "serial/serial_port.h"

namespace {

using isp::bench::Clock;
using isp::bench::ProcessCpuSeconds;
using isp::bench::Seconds;

// The tool's end of the pty, read one byte per call as a serial port is.
class PtyLine : public isp::SerialLine {
  public:
    explicit PtyLine(int fd) : fd_(fd) {}
    bool Open(uint16_t, char) override { return true; }
    void Close() override {}
    bool ReadByte(uint8_t& byte) override { return ::read(fd_, &byte, 1) == 1; }
    void Write(const isp::Bytes& data) override {
        lastWrite = data;
        std::size_t done = 0;
        while (done < data.size()) {
            ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
            if (n > 0) done += static_cast<std::size_t>(n);
        }
    }
    void Queue(const isp::Bytes& data) override { pending_ += data; }
    void Flush() override {
        Write(pending_);
        pending_.clear();
    }
    void Drain(uint16_t) override {}
    bool Cts() override { return false; }
    void SetDtr() override {}
    void ClearDtr() override {}
    void SetRts() override {}
    void ClearRts() override {}
    std::string ChosenPort() const override { return "pty"; }
    void SetChosenPort(const std::string&) override {}
    int WaitHandle() const override { return fd_; }
    uint32_t BaudRate() const override { return 115200; }

    isp::Bytes lastWrite;

  private:
    int fd_;
    isp::Bytes pending_;
};

// The far end: answers every frame (ending 00 69) with four bytes at once,
// unless silent.
void Peer(int master, std::atomic<bool>& stop, std::atomic<bool>& silent) {
    const char reply[4] = {0x12, 0x34, static_cast<char>(0xED), static_cast<char>(0xCB)};
    uint8_t previous = 0xFF;
    while (!stop) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        uint8_t buffer[512];
        ssize_t n = ::read(master, buffer, sizeof buffer);
        for (ssize_t i = 0; i < n; ++i) {
            if (previous == 0x00 && buffer[i] == 0x69 && !silent)
                if (::write(master, reply, sizeof reply) != sizeof reply) return;
            previous = buffer[i];
        }
    }
}

bool OpenPty(int& master, int& slave) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return false;
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave < 0) return false;
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    return true;
}

// A port folder holding one link to a pty's far end, as ISP_PORT_DIR names it.
class PortFolder {
  public:
    explicit PortFolder(const std::string& target) {
        char dir[] = "/tmp/isp-bench.XXXXXX";
        if (!::mkdtemp(dir)) return;
        path = dir;
        if (::symlink(target.c_str(), (path + "/ttyBENCH").c_str()) != 0) path.clear();
    }
    ~PortFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

}  // namespace

int main(int argc, char** argv) {
    const int exchanges = argc > 1 ? std::atoi(argv[1]) : 2000;
    const double idleSeconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    int master = -1, slave = -1;
    if (!OpenPty(master, slave)) {
        std::perror("pty");
        return 2;
    }
    std::atomic<bool> stop{false}, silent{false};
    std::thread peer(Peer, master, std::ref(stop), std::ref(silent));

    std::ostringstream log;  // the console operator's log is not shown
    isp::ConsoleOperator op(log);
    PtyLine line(slave);
    isp::LinkState state;
    isp::LinkContext context;
    context.DeviceCode = 1;
    context.ImageKind = isp::ImageKind::Kind64K;
    isp::IspLink link(op, line, state, context, std::string());
    const isp::Bytes command = isp::Bytes("L") + "\x80\x12";

    // The real serial port on a second pty pair with its own far end.
    int portMaster = -1, portSlave = -1;
    if (!OpenPty(portMaster, portSlave)) {
        std::perror("pty");
        return 2;
    }
    ::close(portSlave);  // the port opens the far end itself, by name
    std::atomic<bool> stopPort{false};
    std::thread portPeer(Peer, portMaster, std::ref(stopPort), std::ref(silent));
    PortFolder folder(::ptsname(portMaster));
    isp::serial::PortEnvironment env;
    env.portDir = folder.path;
    env.lockDir.clear();
    isp::serial::SerialPort port(op, env);
    port.SetChosenPort("ttyBENCH");
    if (folder.path.empty() || !port.Open(1, 'N')) {
        std::fprintf(stderr, "the serial port does not open its pty\n");
        stop = stopPort = true;
        peer.join();
        portPeer.join();
        return 2;
    }
    isp::LinkState portState;
    isp::IspLink portLink(op, port, portState, context, std::string());

    // One exchange through a link: the command, then four awaited bytes.
    auto exchange = [&](isp::IspLink& l, isp::LinkState& s) {
        l.SendCommand(command);
        s.WaitBudget = 1200;
        int got = 0;
        uint8_t b = 0;
        for (int i = 0; i < 4; ++i) got += l.AwaitByte(b);
        return got == 4;
    };
    auto linkExchange = [&] { return exchange(link, state); };
    auto portExchange = [&] { return exchange(portLink, portState); };
    // The same bytes without the link: write, then poll and read until four came.
    auto rawExchange = [&](const isp::Bytes& frame) {
        if (::write(slave, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
            return false;
        int got = 0;
        while (got < 4) {
            pollfd p{slave, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) return false;
            uint8_t b[4];
            ssize_t n = ::read(slave, b, sizeof b - got);
            if (n > 0) got += static_cast<int>(n);
        }
        return true;
    };

    for (int i = 0; i < 50; ++i) {  // warm up; captures the frame
        linkExchange();
        portExchange();
    }
    const isp::Bytes frame = line.lastWrite;

    // Alternate the kinds of exchange so all see the same system state.
    Clock::duration rawTotal{}, linkTotal{}, portTotal{};
    int failures = 0;
    for (int i = 0; i < exchanges; ++i) {
        auto t0 = Clock::now();
        failures += !rawExchange(frame);
        auto t1 = Clock::now();
        failures += !linkExchange();
        auto t2 = Clock::now();
        failures += !portExchange();
        auto t3 = Clock::now();
        rawTotal += t1 - t0;
        linkTotal += t2 - t1;
        portTotal += t3 - t2;
    }
    const double rawMs = Seconds(rawTotal) * 1000 / exchanges;
    const double linkMs = Seconds(linkTotal) * 1000 / exchanges;
    const double portMs = Seconds(portTotal) * 1000 / exchanges;
    // Its far end stops first: a master whose port has closed polls readable
    // for ever and would spin into the CPU figure below.
    stopPort = true;
    portPeer.join();
    port.Close();

    // The silent line: AwaitByte waits, one standard budget after the other.
    silent = true;
    const double cpu0 = ProcessCpuSeconds();
    const auto w0 = Clock::now();
    int waits = 0;
    while (Seconds(Clock::now() - w0) < idleSeconds) {
        state.WaitBudget = 1200;
        uint8_t b = 0;
        link.AwaitByte(b);
        ++waits;
    }
    const double wall = Seconds(Clock::now() - w0);
    const double cpu = ProcessCpuSeconds() - cpu0;

    stop = true;
    peer.join();
    ::close(slave);
    ::close(master);
    ::close(portMaster);

    const double added = linkMs - rawMs;
    const double cpuPercent = 100.0 * cpu / wall;
    std::printf("\"L\" exchange over a pty, %d exchanges%s\n", exchanges,
                failures ? " (SOME FAILED)" : "");
    std::printf("  raw write/poll/read round trip : %8.4f ms\n", rawMs);
    std::printf("  through the link and the pump  : %8.4f ms\n", linkMs);
    std::printf("  added latency                  : %8.4f ms  (target < 0.2 ms) %s\n", added,
                added < 0.2 ? "ok" : "OVER TARGET");
    std::printf("  through the serial port        : %8.4f ms  (%+.4f ms over the raw trip)\n",
                portMs, portMs - rawMs);
    std::printf("AwaitByte on a silent line, %.1f s, %d waits\n", wall, waits);
    std::printf(
        "  process CPU time               : %8.4f s = %.3f %% of the wait  (target < 2 %%) %s\n",
        cpu, cpuPercent, cpuPercent < 2.0 ? "ok" : "OVER TARGET");
    return failures ? 1 : 0;
}
