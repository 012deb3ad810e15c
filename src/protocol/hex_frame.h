// The hexadecimal frame in which one device kind carries all its traffic:
// outgoing 00 "FLW" length data check "X", incoming 00 "fl" length data
// check "X", every number as upper-case hexadecimal digits.
#pragma once

#include <array>
#include <cstdint>

#include "platform/bytes.h"

namespace isp {

constexpr std::size_t kHexFrameBufferSize = 1024;

// The frame that carries packet to the device.  The length goes out as three
// hexadecimal digits ("0" and two digits for every packet up to 255 bytes).
Bytes BuildHexFrame(const Bytes& packet);

// The frame in which a device answers with data (used by device stand-ins).
Bytes BuildIncomingHexFrame(const Bytes& data);

// The check byte over the length and data digits of a frame.
uint8_t HexFrameCheck(const Bytes& digits);

// Assembles incoming frames byte by byte.  A zero byte always starts a new
// frame; malformed frames are dropped without notice.
struct HexFrameReceiver {
    std::array<uint8_t, kHexFrameBufferSize> HexFrameBuffer{};  // position p at index p-1
    uint16_t HexFrameCount = 0;

    // Takes one byte from the line; true when it completed a valid frame,
    // whose data bytes (at most 255) are then in data.
    bool Accept(uint8_t b, Bytes& data);
};

}  // namespace isp
