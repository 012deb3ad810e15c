// Hexadecimal helpers of the frame layer and the HexFrame check byte.
#pragma once

#include <cstdint>
#include <string>

namespace isp {

// Upper-case hexadecimal digit of the low 4 bits.
inline char HexDigit(uint8_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    return kDigits[value & 0x0F];
}

inline std::string HexByte(uint8_t value) {
    return std::string{HexDigit(static_cast<uint8_t>(value >> 4)), HexDigit(value)};
}

// Reads text as upper-case hexadecimal into a 16-bit value.  Lower case, other
// characters and overflow make it invalid; the empty text is 0.
inline bool ParseHex(const std::string& text, uint16_t& value) {
    uint32_t v = 0;
    value = 0;
    for (char c : text) {
        if (v >= 4096) return false;
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * 16 + static_cast<uint32_t>(d);
        value = static_cast<uint16_t>(v);
    }
    return true;
}

// One step of the HexFrame check byte: add the character, rotate left by one.
inline void FrameCheckStep(uint8_t& check, uint8_t character) {
    check = static_cast<uint8_t>(check + character);
    check = static_cast<uint8_t>((check << 1) | (check >> 7));
}

constexpr uint8_t kFrameCheckStart = 7;

}  // namespace isp
