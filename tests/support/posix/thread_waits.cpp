// The thread's voluntary context switches, as the kernel counts them.
#include "thread_waits.h"

#include <sys/resource.h>

namespace isp::test {

std::optional<uint64_t> ThreadWaits() {
    rusage usage{};
    if (::getrusage(RUSAGE_THREAD, &usage) != 0) return std::nullopt;
    return static_cast<uint64_t>(usage.ru_nvcsw);
}

}  // namespace isp::test
