// The package state of one input.  A new state allocates and clears a
// 512 KiB program image, which costs more than a whole load, so every input
// gets the same storage back, reset to what a new or loaded state holds.
#pragma once

#include <algorithm>
#include <vector>

#include "package/package_state.h"

namespace isp::fuzz {

// Resets the one reused state to a copy of from, whose image is left empty,
// with program (a loaded program's bytes) at the start of the image.  Only
// the program's own bytes are copied: the rest of the image keeps what
// earlier inputs left there, as a real process's image does, and no step
// reads past the program.
inline PackageState& ReusedPackageState(const PackageState& from,
                                        const std::vector<uint8_t>& program) {
    static PackageState state;
    std::vector<uint8_t> image;
    image.swap(state.ProgramImage);
    state = from;
    state.ProgramImage.swap(image);
    std::copy(program.begin(), program.end(), state.ProgramImage.begin());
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
