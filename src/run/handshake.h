// Pieces of the handshake that other steps and the tests use.
#pragma once

#include <cstdint>

#include "package/image_kind.h"
#include "platform/bytes.h"

namespace isp {

// Whether reply is the ready text of the kind's ISP module.
bool ReadyAccepted(ImageKind kind, const Bytes& reply);

// The speed-raise target of a device: the word sent with ":" and the divisor
// the port is then opened at.  False when the device's speed is not raised.
struct SpeedTarget {
    uint16_t word = 0;
    uint16_t divisor = 0;
};
bool SpeedRaiseTarget(uint8_t deviceCode, SpeedTarget& target);

}  // namespace isp
