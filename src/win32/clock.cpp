#include "platform/clock.h"

#include <windows.h>
// windows.h first: the multimedia timer header needs its types.
#include <mmsystem.h>

#include <random>

#include "win32/handle_int.h"

namespace isp::platform {

namespace {

// Windows counts sleeps and waits in steps of its timer period, 15.6 ms
// unless a program asks for less; the pump's few-millisecond sleeps and the
// millisecond tick need 1 ms.  Asked once, for the life of the process.
void FineTimer() {
    static const bool asked = ::timeBeginPeriod(1) == TIMERR_NOERROR;
    (void)asked;
}

}  // namespace

// timeGetTime follows the timer period (GetTickCount keeps 15.6 ms steps)
// and wraps modulo 2^32 like the tick count the run expects.
uint32_t TickCount() {
    FineTimer();
    return static_cast<uint32_t>(::timeGetTime());
}

bool UtcCalendar(std::time_t t, std::tm& utc) {
    return ::gmtime_s(&utc, &t) == 0;
}

void SleepMs(uint32_t ms) {
    FineTimer();
    ::Sleep(ms);
}

uint32_t Random(uint32_t range) {
    static std::mt19937 generator([] {
        LARGE_INTEGER now{};
        ::QueryPerformanceCounter(&now);
        return static_cast<uint32_t>(now.QuadPart ^ (now.QuadPart >> 32));
    }());
    if (range == 0) return 0;
    return std::uniform_int_distribution<uint32_t>(0, range - 1)(generator);
}

bool WaitReadable(int handle, int timeoutMs) {
    FineTimer();
    if (handle < 0) {
        if (timeoutMs > 0) ::Sleep(static_cast<DWORD>(timeoutMs));
        return false;
    }
    const DWORD timeout = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    return ::WaitForSingleObject(HandleOf(handle), timeout) == WAIT_OBJECT_0;
}

}  // namespace isp::platform
