#include "patched_package.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "config/settings.h"
#include "package/package_scrambler.h"
#include "package/package_writer.h"

namespace isp::fuzz {
namespace {

// The carrier holds the terminator's masked length first, then the link.
constexpr std::size_t kLinkStart = 4;

uint32_t RotateLeft1(uint32_t v) {
    return (v << 1) | (v >> 31);
}

// The stored byte of one plain byte, and the register updates behind it, in
// the order the stored form fixes (the package scrambler's steps).
inline uint8_t Step(ScramblerRegisters& r, uint32_t index, uint8_t plain) {
    const uint8_t stored = static_cast<uint8_t>(plain ^ (r.key & 0xFF));
    r.sum = RotateLeft1(r.sum + plain);
    r.key = RotateLeft1(r.key + r.sum);
    r.key = RotateLeft1(r.key + index);
    r.key = RotateLeft1(r.key + stored);
    return stored;
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "PatchedPackage: %s\n", what);
    std::abort();
}

}  // namespace

PatchedPackage::PatchedPackage(ImageKind kind, std::size_t offset)
    : offset_(offset), plain_(ProgramLength(kind), '\0') {
    if (offset_ >= plain_.size()) Fail("the offset lies outside the program");
    carrier_ = std::make_shared<Bytes>(BuildPackage({plain_}));
    const std::size_t n = plain_.size();
    if (carrier_->size() != kLinkStart + n + 8) Fail("the package writer's layout changed");

    // Scrambled here from the start, the program must give the writer's
    // stored bytes and sum; the registers at the offset are kept.
    ScramblerRegisters r{config::Settings().keyRegisterStart, config::Settings().sumRegisterStart};
    const auto* stored = reinterpret_cast<const uint8_t*>(carrier_->data() + kLinkStart);
    for (std::size_t i = 0; i < n; ++i) {
        if (i == offset_) atOffset_ = r;
        if (Step(r, static_cast<uint32_t>(i), 0) != stored[i])
            Fail("its scrambling differs from the package writer's");
    }
    if (r.sum != ReadLe32(stored + n)) Fail("its sum differs from the package writer's");
}

std::size_t PatchedPackage::Place(const uint8_t* bytes, std::size_t n) {
    char* plain = &plain_[0];
    std::memset(plain + offset_, 0, placed_);
    placed_ = std::min(n, plain_.size() - offset_);
    if (placed_ != 0) std::memcpy(plain + offset_, bytes, placed_);

    ScramblerRegisters r = atOffset_;
    const auto* in = reinterpret_cast<const uint8_t*>(plain);
    auto* out = reinterpret_cast<uint8_t*>(&(*carrier_)[kLinkStart]);
    const std::size_t end = plain_.size();
    for (std::size_t i = offset_; i < end; ++i) out[i] = Step(r, static_cast<uint32_t>(i), in[i]);
    const Bytes sum = Le32(r.sum);
    std::memcpy(out + end, sum.data(), 4);
    return placed_;
}

}  // namespace isp::fuzz
