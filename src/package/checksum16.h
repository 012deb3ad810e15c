// The 16-bit check over two 8-bit registers used for program versions,
// memory blocks (start 155/69) and command frames (start 49/247).
#pragma once

#include <cstddef>
#include <cstdint>

namespace isp {

struct Checksum16 {
    uint8_t a = 0;  // high byte of the result
    uint8_t b = 0;  // low byte of the result

    static constexpr uint8_t kVersionA = 155, kVersionB = 69;  // versions, memory blocks
    static constexpr uint8_t kFrameA = 49, kFrameB = 247;      // command frames

    Checksum16() = default;
    Checksum16(uint8_t startA, uint8_t startB) : a(startA), b(startB) {}

    void Step(uint8_t x) {
        a = static_cast<uint8_t>((a << 1) | (a >> 7));
        a = static_cast<uint8_t>(a + x + 9);
        b = static_cast<uint8_t>(b + 91);
        b = static_cast<uint8_t>(b ^ x);
        b = static_cast<uint8_t>((b << 1) | (b >> 7));
    }

    void Feed(const uint8_t* data, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) Step(data[i]);
    }

    uint16_t Value() const { return static_cast<uint16_t>(a * 256 + b); }
};

}  // namespace isp
