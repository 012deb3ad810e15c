// Buffers of program size (up to 512 KiB) whose pages are mapped in with one
// system call instead of one page fault each.  A start-up fills a few of
// them before the port is opened; on a virtual machine a page fault costs
// several microseconds, and 128 faults a buffer are a large part of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/bytes.h"

namespace isp::platform {

// Maps in the whole pages inside [data, data + size) for writing, where the
// system can do it at once; otherwise (an older kernel, an emulator, another
// system) it does nothing and the pages come one fault at a time, as before.
void MapInPages(void* data, std::size_t size);

// A zero-filled buffer of size bytes, its pages mapped in first.
inline std::vector<uint8_t> ZeroedBuffer(std::size_t size) {
    std::vector<uint8_t> buffer;
    buffer.reserve(size);
    MapInPages(buffer.data(), size);
    buffer.resize(size);
    return buffer;
}

// Bytes of the given length, zero-filled, their pages mapped in first.
inline Bytes ZeroedBytes(std::size_t size) {
    Bytes bytes;
    bytes.reserve(size);
    MapInPages(bytes.data(), size);
    bytes.resize(size);
    return bytes;
}

}  // namespace isp::platform
