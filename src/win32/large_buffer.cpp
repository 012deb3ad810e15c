#include "platform/large_buffer.h"

namespace isp::platform {

// Windows maps a committed page in at its first touch and has no call that
// maps in private memory ahead of it: the pages come as they are written.
void MapInPages(void*, std::size_t) {}

}  // namespace isp::platform
