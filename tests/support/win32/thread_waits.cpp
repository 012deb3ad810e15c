// Windows keeps no count of a thread's own waits that a program can read
// through its documented calls.
#include "thread_waits.h"

namespace isp::test {

std::optional<uint64_t> ThreadWaits() {
    return std::nullopt;
}

}  // namespace isp::test
