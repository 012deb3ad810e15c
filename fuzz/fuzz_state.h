// The package state of one input.  A new state allocates and clears a
// 512 KiB program image, which costs more than a whole load, so every input
// gets the same storage back, reset to what a new state holds.
#pragma once

#include <vector>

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

// The same for a target that only loads: every field but the image is reset.
// The image keeps the bytes of earlier inputs, as a real process's image
// does from load to load; a load writes every byte of it that it reads.
inline PackageState& ReusedLoadState() {
    static const PackageState blank = [] {
        PackageState b;
        b.ProgramImage = std::vector<uint8_t>();
        return b;
    }();
    static PackageState state;
    std::vector<uint8_t> image;
    image.swap(state.ProgramImage);
    state = blank;
    state.ProgramImage.swap(image);
    return state;
}

}  // namespace isp::fuzz
