#include "platform/large_buffer.h"

namespace isp::platform {

// On Windows the pages come as they are first written: the cost of a page
// fault was measured on Linux only, and VirtualLock, which would map them
// in ahead, also pins them.
void MapInPages(void*, std::size_t) {}

}  // namespace isp::platform
