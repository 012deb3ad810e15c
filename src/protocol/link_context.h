// What the link needs to know about the device being programmed.  The
// programming run fills it before any traffic and keeps it current.
#pragma once

#include <cstdint>

#include "package/image_kind.h"

namespace isp {

struct LinkContext {
    uint8_t DeviceCode = 0;  // 1..65, 0 = none; 24 carries all traffic in HexFrames
    isp::ImageKind ImageKind = isp::ImageKind::None;
};

// The one device whose traffic travels inside HexFrames.
constexpr uint8_t kHexFrameDevice = 24;

}  // namespace isp
