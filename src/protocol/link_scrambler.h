// The link scrambler that disguises every command byte after the length.
// Tool and boot loader advance the same key by the same steps per byte.
#pragma once

#include <cstdint>

namespace isp {

struct LinkScrambler {
    uint32_t key = 0;         // LinkKey
    bool scrambling = false;  // LinkScrambling
    uint32_t keyStep = 0;     // the key-step constant of this installation

    explicit LinkScrambler(uint32_t keyStepConstant) : keyStep(keyStepConstant) {}

    // Scrambles one plain byte and advances the key (unchanged when off).
    uint8_t ScrambleByte(uint8_t p) {
        if (!scrambling) return p;
        uint8_t r = Scrambled(p, key);
        key = Advance(key, p);
        return r;
    }

    // The inverse, for the receiving side: recovers the plain byte and
    // advances the key by the same steps.
    uint8_t DescrambleByte(uint8_t r) {
        if (!scrambling) return r;
        const uint8_t k0 = key & 0xFF, k1 = (key >> 8) & 0xFF, k2 = (key >> 16) & 0xFF,
                      k3 = key >> 24;
        uint8_t p = static_cast<uint8_t>(
            (static_cast<uint8_t>(static_cast<uint8_t>(r - k3) ^ k2) - k1) ^ k0);
        key = Advance(key, p);
        return p;
    }

    static uint8_t Scrambled(uint8_t p, uint32_t key) {
        const uint8_t k0 = key & 0xFF, k1 = (key >> 8) & 0xFF, k2 = (key >> 16) & 0xFF,
                      k3 = key >> 24;
        return static_cast<uint8_t>((static_cast<uint8_t>((p ^ k0) + k1) ^ k2) + k3);
    }

    uint32_t Advance(uint32_t k, uint8_t p) const {
        k = ~k;
        k += keyStep;
        k = (k << 3) | (k >> 29);
        k += p;
        return k;
    }
};

}  // namespace isp
