// Measures the real window's message pump (WindowOperator::ProcessMessages)
// with the main window shown, as the waits of a programming run use it:
//  1. the CPU time the process uses while the pump waits on a silent pipe,
//     as a share of the wall time;
//  2. the mean time from a byte written to the pipe by another thread, at
//     random moments, to ProcessMessages returning, against the same wake-up
//     of a plain poll() on the pipe.
// Runs the window off screen unless QT_QPA_PLATFORM says otherwise.
// Usage: isp_pump_bench [idle seconds] [wake-ups]
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <thread>

#include "bench_clock.h"
#include "package/package_state.h"
#include "qt_app/main_window.h"
#include "qt_app/window_operator.h"
#include "shell/shell_state.h"

namespace {

using isp::bench::Clock;
using isp::bench::ProcessCpuSeconds;
using isp::bench::Seconds;

// Writes one byte to `fd` at random moments, each after the previous one was
// taken, and keeps the moment of the last write.
class RandomWriter {
  public:
    explicit RandomWriter(int fd) : fd_(fd), thread_([this] { Run(); }) {}
    ~RandomWriter() {
        stop_ = true;
        thread_.join();
    }

    // Called by the reader once it has read the byte: returns the time from
    // its write to `now`.
    Clock::duration Taken(Clock::time_point now) {
        const Clock::duration d = now - Clock::time_point(Clock::duration(writtenAt_.load()));
        pending_ = false;
        return d;
    }
    bool Pending() const { return pending_; }

  private:
    void Run() {
        std::mt19937 random(12345);
        // 0.3 .. 6 ms: both inside a pump's timed wait and across its end.
        std::uniform_int_distribution<int> pauseUs(300, 6000);
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
            if (pending_ || stop_) continue;
            pending_ = true;
            writtenAt_ = Clock::now().time_since_epoch().count();
            const char byte = 0x55;
            if (::write(fd_, &byte, 1) != 1) return;
        }
    }

    int fd_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> pending_{false};
    std::atomic<Clock::rep> writtenAt_{0};
    std::thread thread_;
};

bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

void Drain(int fd) {
    char buffer[16];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

// Mean write-to-return time over `count` wake-ups of `wait(fd)`.
template <typename Wait>
double MeanWakeMs(int count, Wait wait) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    Clock::duration total{};
    {
        RandomWriter writer(fds[1]);
        for (int got = 0; got < count;) {
            wait(fds[0]);
            if (!writer.Pending() || !Readable(fds[0])) continue;
            total += writer.Taken(Clock::now());
            Drain(fds[0]);
            ++got;
        }
    }
    ::close(fds[0]);
    ::close(fds[1]);
    return Seconds(total) * 1000 / count;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const double idleSeconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const int wakeUps = argc > 2 ? std::atoi(argv[2]) : 2000;
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);

    isp::ShellState state;
    isp::PackageState package;
    isp::MainWindow window(state, package);
    isp::WindowOperator op(state, window, nullptr);
    window.statusLog->Reset();
    window.show();
    op.AddLine("Waiting for the device");
    for (int i = 0; i < 20; ++i) op.ProcessMessages(-1);  // let the window settle

    // The silent line: the pump waits, pass after pass, as AwaitByte does.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("pipe");
        return 2;
    }
    const double cpu0 = ProcessCpuSeconds();
    const auto w0 = Clock::now();
    long passes = 0;
    while (Seconds(Clock::now() - w0) < idleSeconds) {
        op.ProcessMessages(fds[0]);
        ++passes;
    }
    const double wall = Seconds(Clock::now() - w0);
    const double cpu = ProcessCpuSeconds() - cpu0;
    ::close(fds[0]);
    ::close(fds[1]);

    // Bytes at random moments: through the pump, then through a bare poll().
    const double pumpMs = MeanWakeMs(wakeUps, [&](int fd) { op.ProcessMessages(fd); });
    const double pollMs = MeanWakeMs(wakeUps, [](int fd) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 5);
    });

    const double cpuPercent = 100.0 * cpu / wall;
    const double added = pumpMs - pollMs;
    std::printf("Window message pump (%s), silent pipe, %.1f s, %ld passes (%.2f ms each)\n",
                qPrintable(QApplication::platformName()), wall, passes,
                passes ? wall * 1000 / static_cast<double>(passes) : 0.0);
    std::printf(
        "  process CPU time               : %8.4f s = %.3f %% of the wait  (target < 2 %%) %s\n",
        cpu, cpuPercent, cpuPercent < 2.0 ? "ok" : "OVER TARGET");
    std::printf("A byte at a random moment, %d wake-ups\n", wakeUps);
    std::printf("  bare poll() wake-up            : %8.4f ms\n", pollMs);
    std::printf("  ProcessMessages wake-up        : %8.4f ms\n", pumpMs);
    std::printf("  added latency                  : %8.4f ms  (target < 0.2 ms) %s\n", added,
                added < 0.2 ? "ok" : "OVER TARGET");
    return 0;
}
