// A package of one program of a kind, built once and then changed in place:
// an input's bytes are put at one place of an otherwise zero program, and
// only the stored bytes from that place on are scrambled again.
//
// The stored form's key register runs on every byte before it, so a change
// at a place changes every stored byte behind it; the registers at the place
// itself are kept, which saves the work before it, and a program is never
// built anew.  Building one (the writer scrambles the whole program and
// copies it three times) was most of the time of each input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "package/image_kind.h"
#include "platform/bytes.h"

namespace isp::fuzz {

// The scrambler's registers: the key that masks the next byte and the
// running sum that the stored form ends with.
struct ScramblerRegisters {
    uint32_t key = 0;
    uint32_t sum = 0;
};

class PatchedPackage {
  public:
    // A package of one zero program of the kind, changed at offset.  Aborts
    // when its own scrambling does not give what the package writer gives.
    PatchedPackage(ImageKind kind, std::size_t offset);

    // Puts bytes at the offset (as many as fit before the program's end),
    // sets the earlier input's bytes back to zero and scrambles the stored
    // bytes from the offset on.  Returns how many bytes were put.
    std::size_t Place(const uint8_t* bytes, std::size_t n);

    // The carrier file: an empty executable, then the package.  Its bytes
    // change with every Place.
    std::shared_ptr<const Bytes> Carrier() const { return carrier_; }
    // The plain program the carrier holds.
    const Bytes& Program() const { return plain_; }
    std::size_t Offset() const { return offset_; }

  private:
    std::size_t offset_;
    std::size_t placed_ = 0;  // the earlier input's bytes at the offset
    Bytes plain_;
    std::shared_ptr<Bytes> carrier_;
    ScramblerRegisters atOffset_;  // the registers before the byte at the offset
};

}  // namespace isp::fuzz
