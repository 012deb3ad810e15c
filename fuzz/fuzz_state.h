// The package state of one input.  A new state allocates and clears a
// 512 KiB program image, which costs more than a whole load, so every input
// gets the same storage back, reset to what a new state holds.
#pragma once

#include "package/package_state.h"

namespace isp::fuzz {

// Resets the one reused state to a copy of from (a new state by default);
// the image is copied into the storage it already has.
inline PackageState& ReusedPackageState(const PackageState* from = nullptr) {
    static const PackageState blank;
    static PackageState state;
    state = from != nullptr ? *from : blank;
    return state;
}

}  // namespace isp::fuzz
