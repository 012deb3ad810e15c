// Real time, pause and randomness of the platform, for the front ends that
// implement the operator interface on a real machine.
#pragma once

#include <cstdint>
#include <ctime>

namespace isp::platform {

// Milliseconds from a monotonic clock, wrapping modulo 2^32.
uint32_t TickCount();

// The calendar fields of t in UTC; false when t cannot be converted.
bool UtcCalendar(std::time_t t, std::tm& utc);

// Blocking pause.
void SleepMs(uint32_t ms);

// Uniform random number in 0 .. range-1 from a generator seeded from the clock.
uint32_t Random(uint32_t range);

// Waits until handle (when >= 0) is ready or timeoutMs passes; returns true
// when it became ready.  Never spins.  A handle is a descriptor that becomes
// readable on POSIX, a kernel object that becomes signalled on Windows.
bool WaitReadable(int handle, int timeoutMs);

}  // namespace isp::platform
