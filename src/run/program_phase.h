// What the programming phase fixes per memory kind, for other users.
#pragma once

#include <cstdint>

#include "package/image_kind.h"

namespace isp {

// How far one "." of the blank check moves its progress (of 8192).
uint32_t BlankCheckStep(ImageKind kind);

}  // namespace isp
