// The block-by-block memory compare: for every 128-byte block the boot loader
// returns a 4-byte description ("L"), which is compared with the one computed
// from, or stored in, the program image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "package/image_kind.h"
#include "protocol/isp_link.h"

namespace isp {

// Passes started over after bad replies before the compare gives up.  A
// verification cannot be stopped by the operator and some kinds ask no
// question at the start of a pass, so the restarts need a bound.
constexpr int kCompareMaxRestarts = 5;

// Where the 4-byte block signatures of the kinds that carry a table begin in
// the image (0 for the kinds whose blocks are described by Checksum16).
uint32_t SignatureTableOffset(ImageKind kind);

// Compares the device's memory with the image (imageSize bytes at image, the
// ProgramImage buffer).  Adds the status line title; does not write its status
// word.  True when every compared block matched; false when a block differed or
// AbortFlag is set.  When bad replies exhaust maxRestarts, the compare ends
// with AbortFlag set (a transmission failure, never taken for a difference or
// for equal memory).
bool CompareWithDevice(IspLink& link, const uint8_t* image, std::size_t imageSize,
                       const std::string& title, bool verify,
                       int maxRestarts = kCompareMaxRestarts);

}  // namespace isp
