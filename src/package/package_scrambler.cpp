/*
 * Scrambles and de-scrambles programs with two running registers, key and sum. Both directions XOR
 * a byte with the low byte of key and then advance the registers by the same step, fed with the
 * plain byte, the stored byte and the position. That shared step keeps the two directions in
 * agreement, and the final sum is what a stored program is checked against.
 */
#include "package/package_scrambler.h"

#include "config/settings.h"

namespace isp {
namespace {

uint32_t RotateLeft1(uint32_t v) {
    return (v << 1) | (v >> 31);
}

// The register updates that follow every byte, in the order the format fixes.
struct ScramblerRegisters {
    uint32_t key = config::Settings().keyRegisterStart;
    uint32_t sum = config::Settings().sumRegisterStart;

    // The order matters: key takes in the sum already updated for this byte, and each addition is
    // rotated before the next. With sum 0x80000000 and plain byte 1, the addition gives 0x80000001
    // and the rotation 3.
    void Advance(uint32_t index, uint8_t plain, uint8_t stored) {
        sum = RotateLeft1(sum + plain);
        key = RotateLeft1(key + sum);
        key = RotateLeft1(key + index);
        key = RotateLeft1(key + stored);
    }
};

}  // namespace

DescrambleRegisters::DescrambleRegisters()
    : key(config::Settings().keyRegisterStart), sum(config::Settings().sumRegisterStart) {}

void DescrambleRange(DescrambleRegisters& registers, const uint8_t* stored, std::size_t from,
                     std::size_t to, uint8_t* image) {
    ScramblerRegisters r;
    r.key = registers.key;
    r.sum = registers.sum;
    for (std::size_t i = from; i < to; ++i) {
        const uint8_t c = stored[i];
        const uint8_t p = static_cast<uint8_t>(c ^ (r.key & 0xFF));
        image[i] = p;
        // The index counts from the program's start, not from `from`, so pieces give the same
        // bytes as one pass.
        r.Advance(static_cast<uint32_t>(i), p, c);
    }
    registers.key = r.key;
    registers.sum = r.sum;
}

uint32_t ReadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

Bytes Le32(uint32_t value) {
    Bytes out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(value >> (8 * i));
    return out;
}

bool DescrambleProgram(const uint8_t* stored, std::size_t storedLength, uint8_t* image) {
    if (storedLength < 4) return false;
    const std::size_t n = storedLength - 4;
    DescrambleRegisters r;
    DescrambleRange(r, stored, 0, n, image);
    return r.sum == ReadLe32(stored + n);
}

Bytes ScrambleProgram(const Bytes& plain) {
    Bytes out;
    out.reserve(plain.size() + 4);
    ScramblerRegisters r;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const uint8_t p = ByteAt(plain, i);
        const uint8_t c = static_cast<uint8_t>(p ^ (r.key & 0xFF));
        out.push_back(static_cast<char>(c));
        r.Advance(static_cast<uint32_t>(i), p, c);
    }
    return out + Le32(r.sum);
}

}  // namespace isp
