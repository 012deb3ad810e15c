/*
 * Supplies time, sleep, random numbers and a wait on one descriptor.
 */
#include "platform/clock.h"

#include <poll.h>

#include <chrono>
#include <random>
#include <thread>

namespace isp::platform {

uint32_t TickCount() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // Keeps the low 32 bits, so the count wraps after about 49.7 days.
    return static_cast<uint32_t>(ms);
}

bool UtcCalendar(std::time_t t, std::tm& utc) {
    return ::gmtime_r(&t, &utc) != nullptr;
}

void SleepMs(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint32_t Random(uint32_t range) {
    static std::mt19937 generator(static_cast<uint32_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    if (range == 0) return 0;
    // Both bounds are inclusive: range 6 gives 0 to 5.
    return std::uniform_int_distribution<uint32_t>(0, range - 1)(generator);
}

bool WaitReadable(int fd, int timeoutMs) {
    // Without a descriptor the timeout is still slept, so a polling loop does not spin.
    if (fd < 0) {
        if (timeoutMs > 0) SleepMs(static_cast<uint32_t>(timeoutMs));
        return false;
    }
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, timeoutMs);
    return r > 0 && (p.revents & (POLLIN | POLLERR | POLLHUP)) != 0;
}

}  // namespace isp::platform
