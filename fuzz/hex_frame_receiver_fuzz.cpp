// Feeds arbitrary line bytes to the receiver of incoming HexFrames, then a
// well-formed frame of the input's first bytes: whatever came before it, the
// frame must come through whole, exactly at its last byte.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "protocol/hex_frame.h"

using namespace isp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    HexFrameReceiver receiver;
    Bytes out;
    for (std::size_t i = 0; i < size; ++i) {
        if (receiver.Accept(data[i], out) && out.size() > kMaxShortString) std::abort();
        if (receiver.HexFrameCount > kHexFrameBufferSize) std::abort();
    }

    const Bytes payload(reinterpret_cast<const char*>(data), std::min(size, kMaxShortString));
    const Bytes frame = BuildIncomingHexFrame(payload);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        const bool complete = receiver.Accept(static_cast<uint8_t>(frame[i]), out);
        if (complete != (i + 1 == frame.size())) std::abort();
    }
    if (out != payload) std::abort();
    return 0;
}
