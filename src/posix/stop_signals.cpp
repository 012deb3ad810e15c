// The stop signals on POSIX: SIGINT, SIGTERM and SIGHUP counted by a handler
// that also puts a byte into a pipe, the self-pipe a wait (poll, a Qt socket
// notifier) watches.
#include "platform/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <initializer_list>

namespace isp::platform {

namespace {

// Signal handlers can reach only process-wide values.
std::atomic<int> gStopSignals{0};  // lock-free, so safe in a handler
int gStopPipe[2] = {-1, -1};

void OnStopSignal(int) {
    const int saved = errno;
    gStopSignals.fetch_add(1);
    if (gStopPipe[1] >= 0) {
        const char one = 1;
        [[maybe_unused]] const ssize_t n = ::write(gStopPipe[1], &one, 1);  // a full pipe wakes too
    }
    errno = saved;
}

}  // namespace

bool InstallStopSignals() {
    if (gStopPipe[0] < 0 && ::pipe2(gStopPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        gStopPipe[0] = gStopPipe[1] = -1;  // waits then end on their timeout
    // No SA_RESTART: a read waiting for an answer ends on a stop key.
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigset_t stops;
    sigemptyset(&stops);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
        sigaddset(&stops, signal);
    }
    // A caller may have blocked them until the handlers are in place.
    ::sigprocmask(SIG_UNBLOCK, &stops, nullptr);
    return gStopPipe[0] >= 0;
}

int TakeStopSignals() {
    return gStopSignals.exchange(0);
}

int TakeEndRequests() {
    return 0;
}

bool StopSignalPending() {
    return gStopSignals.load() != 0;
}

int StopHandle() {
    return gStopPipe[0];
}

void ClearStopHandle() {
    if (gStopPipe[0] < 0) return;
    char scratch[64];
    while (::read(gStopPipe[0], scratch, sizeof scratch) > 0) {
    }
}

void IgnoreClosedOutput() {
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace isp::platform
