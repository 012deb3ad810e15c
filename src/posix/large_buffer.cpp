#include "platform/large_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

// Linux 5.14 and later; the value is fixed by the kernel's interface.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace isp::platform {

void MapInPages(void* data, std::size_t size) {
#ifdef __linux__
    static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    if (page == 0 || size < 2 * page) return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
    // EINVAL where the kernel does not know the advice: the faults then
    // come as they would have.
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)size;
#endif
}

}  // namespace isp::platform
