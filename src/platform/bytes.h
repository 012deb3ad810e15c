// Byte strings of the tool: commands, replies, packets and texts are short
// strings of raw bytes (any value 0..255), at most 255 bytes long.
#pragma once

#include <cstdint>
#include <string>

namespace isp {

using Bytes = std::string;

constexpr std::size_t kMaxShortString = 255;

// Cuts a text to the 255 bytes that a short string can hold.
inline Bytes Cut255(Bytes s) {
    if (s.size() > kMaxShortString) s.resize(kMaxShortString);
    return s;
}

inline uint8_t ByteAt(const Bytes& s, std::size_t i) {
    return static_cast<uint8_t>(s[i]);
}

// Upper-case copy: a to z raised to A to Z, every other byte unchanged.
inline std::string UpperCopy(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace isp
