// Programs for the end-to-end tests: images of each kind with a version the
// tool can read, and the part of the image each kind writes into a device.
#pragma once

#include <string>

#include "package/image_kind.h"
#include "platform/bytes.h"

namespace isp::e2e {

// An image of the kind with a type 3 header naming device and versionDate
// (the legacy kinds carry the header text before their check area), the
// block signature table filled where the kind has one, and the option bytes
// of Kind137351 set to values that need no unprotect restart.  freeText
// fills the header's free text.
Bytes HeaderProgram(ImageKind kind, uint8_t device, const std::string& versionDate, uint32_t seed,
                    const std::string& freeText = std::string());

// The image offsets a kind's update writes: [first, end).
struct WrittenRange {
    std::size_t first = 0, end = 0;
};
WrittenRange WrittenPart(ImageKind kind);

// HeaderProgram, except that a Kind512K image keeps only its first 64 blocks
// (the header is in block 0), so that its runs stay short.
Bytes ShortProgram(ImageKind kind, uint8_t device, const std::string& versionDate, uint32_t seed);

// program with another one (a whole HeaderProgram of version 1.04
// 2009-01-01) in every block the update writes: what the device holds before
// the update, so that the erase has to clear all of it.
Bytes OlderProgram(ImageKind kind, uint8_t device, const Bytes& program, uint32_t seed);

// The blocks the update writes: those not all 0xFF (Kind137351 writes every
// one).
uint32_t WrittenBlocks(ImageKind kind, const Bytes& program);

// Whether memory holds program in the part the kind writes; for the
// synopsis boards (codes 6, 57) the random pair at 0x3FFC may differ, as
// long as it holds two bytes and their complements.
bool HoldsProgram(const Bytes& memory, const Bytes& program, ImageKind kind, uint8_t device,
                  std::string& why);

}  // namespace isp::e2e
