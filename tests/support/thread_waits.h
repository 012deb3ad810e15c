// How often the calling thread gave up the processor of its own accord: each
// sleep or wait that blocked counts once, a call that returned at once does
// not.  Tests count blocking waits with it instead of timing them
// (support/posix/thread_waits.cpp, support/win32/thread_waits.cpp).
#pragma once

#include <cstdint>
#include <optional>

namespace isp::test {

// None where the system keeps no such count for a thread.
std::optional<uint64_t> ThreadWaits();

}  // namespace isp::test
