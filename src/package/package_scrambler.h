// The scrambling of stored programs: each program byte is XORed with the low
// byte of a key register that runs on the plain and stored bytes, and a
// running sum over the plain bytes is stored behind them.  Links of the
// package and the resource form use the same scheme and the same constants.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/bytes.h"

namespace isp {

// De-scrambles the `storedLength` bytes of a link or resource (program bytes
// followed by the 4-byte stored sum) into image, which must hold
// storedLength - 4 bytes.  Every program byte is written, even when the sum
// then does not match.  True when the sum matches.  storedLength must be at
// least 4.
bool DescrambleProgram(const uint8_t* stored, std::size_t storedLength, uint8_t* image);

// The registers of one de-scramble in progress, so that a program can be
// de-scrambled in pieces: a prefix alone (its header), or a piece at a time
// by work that may be called off between pieces.
struct DescrambleRegisters {
    uint32_t key;
    uint32_t sum;
    DescrambleRegisters();
};

// De-scrambles program bytes from .. to - 1 of stored into the same places
// of image, continuing from registers (which must have run over bytes 0 ..
// from - 1).  The sum is checked by comparing registers.sum with the stored
// sum after the last program byte.
void DescrambleRange(DescrambleRegisters& registers, const uint8_t* stored, std::size_t from,
                     std::size_t to, uint8_t* image);

// The stored form of a plain program: its scrambled bytes followed by the
// final running sum, 32-bit little-endian.
Bytes ScrambleProgram(const Bytes& plain);

// Little-endian 32-bit numbers of the stored forms.
uint32_t ReadLe32(const uint8_t* p);
Bytes Le32(uint32_t value);

}  // namespace isp
