// Stand-ins for Windows programs: the headers of a PE file with a chosen
// security entry (where the certificate table of a signature is), so tests
// can lay out signed and damaged files byte by byte.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base_identity.h"
#include "platform/bytes.h"

namespace isp::test {

constexpr uint16_t kPe32 = 0x10B;
constexpr uint16_t kPe32Plus = 0x20B;
// Headers and the identity record fit in this many bytes, which are the
// start of every stand-in program.
constexpr std::size_t kPeHeadersSize = 0x400;
constexpr std::size_t kPeHeaderAt = 0x40;
constexpr std::size_t kOptionalHeaderAt = kPeHeaderAt + 24;

inline void PutLe(Bytes& b, std::size_t at, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) b[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// Where the security entry lies in headers of that form.
inline std::size_t SecurityEntryAt(uint16_t magic) {
    return kOptionalHeaderAt + (magic == kPe32 ? 96 : 112) + 4 * 8;
}

// The headers of a console program for Windows x86-64 whose security entry
// says tableOffset and tableSize; the checksum is set to a nonzero value as
// a signing tool leaves it.
inline Bytes PeHeaders(uint32_t tableOffset, uint32_t tableSize, uint16_t magic = kPe32Plus,
                       uint32_t directoryCount = 16) {
    Bytes b(kPeHeadersSize, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    PutLe(b, 0x3C, kPeHeaderAt, 4);
    b.replace(kPeHeaderAt, 4, Bytes("PE\0\0", 4));
    const uint32_t optionalSize = magic == kPe32 ? 224 : 240;
    PutLe(b, kPeHeaderAt + 4 + 16, optionalSize, 2);
    PutLe(b, kOptionalHeaderAt, magic, 2);
    PutLe(b, kOptionalHeaderAt + 64, 0x1234567, 4);
    PutLe(b, kOptionalHeaderAt + (magic == kPe32 ? 92 : 108), directoryCount, 4);
    PutLe(b, SecurityEntryAt(magic), tableOffset, 4);
    PutLe(b, SecurityEntryAt(magic) + 4, tableSize, 4);
    const Bytes record = BaseIdentityRecord("console", "windows-x86_64") + Bytes(1, '\0');
    b.replace(0x300, record.size(), record);
    return b;
}

// A certificate table's worth of bytes (content does not matter to the
// reader; a real one holds a PKCS#7 signature).
inline Bytes CertificateBytes(std::size_t size) {
    Bytes table(size, '\x5A');
    return table;
}

}  // namespace isp::test
