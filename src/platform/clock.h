// Real time, pause and randomness of the platform, for the front ends that
// implement the operator interface on a real machine.
#pragma once

#include <cstdint>

namespace isp::platform {

// Milliseconds from a monotonic clock, wrapping modulo 2^32.
uint32_t TickCount();

// Blocking pause.
void SleepMs(uint32_t ms);

// Uniform random number in 0 .. range-1 from a generator seeded from the clock.
uint32_t Random(uint32_t range);

// Waits until fd (when >= 0) is readable or timeoutMs passes; returns true
// when fd became readable.  Never spins.
bool WaitReadable(int fd, int timeoutMs);

}  // namespace isp::platform
