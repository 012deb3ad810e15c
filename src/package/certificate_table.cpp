#include "package/certificate_table.h"

#include <cstring>

namespace isp {
namespace {

uint16_t Le16At(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t Le32At(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Offsets of the PE format.
constexpr uint64_t kNewHeaderPointer = 0x3C;  // in the MS-DOS header: where "PE\0\0" is
constexpr uint64_t kFileHeaderSize = 20;      // the COFF header after the signature
constexpr uint64_t kOptionalHeaderSizeField = 16;
constexpr uint64_t kChecksumField = 64;  // in the optional header, both forms
constexpr uint16_t kMagicPe32 = 0x10B;
constexpr uint16_t kMagicPe32Plus = 0x20B;
constexpr uint32_t kSecurityEntry = 4;  // index among the data directories
constexpr uint64_t kDirectoryEntrySize = 8;

}  // namespace

CertificateTable FindCertificateTable(uint64_t fileSize, const ReadBytesAt& read) {
    CertificateTable table;
    uint8_t dosHeader[kNewHeaderPointer + 4];
    if (!read(0, dosHeader, sizeof dosHeader) || dosHeader[0] != 'M' || dosHeader[1] != 'Z')
        return table;
    const uint64_t peHeader = Le32At(dosHeader + kNewHeaderPointer);
    uint8_t headers[4 + kFileHeaderSize + 2];  // signature, COFF header, optional magic
    if (!read(peHeader, headers, sizeof headers) || std::memcmp(headers, "PE\0\0", 4) != 0)
        return table;
    const uint64_t optionalSize = Le16At(headers + 4 + kOptionalHeaderSizeField);
    const uint64_t optional = peHeader + 4 + kFileHeaderSize;
    const uint16_t magic = Le16At(headers + 4 + kFileHeaderSize);
    uint64_t countField = 0;
    if (magic == kMagicPe32)
        countField = 92;
    else if (magic == kMagicPe32Plus)
        countField = 108;
    else
        return table;
    const uint64_t directories = countField + 4;
    const uint64_t entry = directories + kSecurityEntry * kDirectoryEntrySize;
    if (optionalSize < entry + kDirectoryEntrySize) return table;
    uint8_t count[4];
    if (!read(optional + countField, count, 4) || Le32At(count) <= kSecurityEntry) return table;
    uint8_t security[kDirectoryEntrySize];
    if (!read(optional + entry, security, sizeof security)) return table;

    table.isPeProgram = true;
    table.entryOffset = optional + entry;
    table.checksumOffset = optional + kChecksumField;
    const uint64_t offset = Le32At(security);
    const uint64_t size = Le32At(security + 4);
    // Both are 32-bit, so their sum cannot overflow; it must be the file's
    // end exactly: a table that claims more, or ends earlier, is no signature.
    // A real table also lies behind the headers that point to it.
    if (size != 0 && offset >= table.entryOffset + kDirectoryEntrySize &&
        offset + size == fileSize) {
        table.isSigned = true;
        table.offset = offset;
        table.size = size;
    }
    return table;
}

CertificateTable FindCertificateTable(const Bytes& file) {
    return FindCertificateTable(file.size(), [&](uint64_t offset, uint8_t* buffer, std::size_t n) {
        if (offset > file.size() || n > file.size() - offset) return false;
        std::memcpy(buffer, file.data() + offset, n);
        return true;
    });
}

Bytes WithoutCertificateTable(const Bytes& file) {
    const CertificateTable table = FindCertificateTable(file);
    if (!table.isSigned) return file;
    // The headers lie before the table, so the cut keeps them.
    Bytes plain = file.substr(0, table.offset);
    plain.replace(table.entryOffset, kDirectoryEntrySize, kDirectoryEntrySize, '\0');
    plain.replace(table.checksumOffset, 4, 4, '\0');
    return plain;
}

Bytes PaddedForSignature(const Bytes& base, std::size_t packageSize) {
    const std::size_t past = (base.size() + packageSize) % 8;
    if (!FindCertificateTable(base).isPeProgram || past == 0) return base;
    return base + Bytes(8 - past, '\0');
}

Bytes WithFreshChecksum(const Bytes& file) {
    const CertificateTable table = FindCertificateTable(file);
    if (!table.isPeProgram) return file;
    Bytes fresh = file;
    fresh.replace(table.checksumOffset, 4, 4, '\0');
    // The PE checksum: 16-bit words added with their carries folded back,
    // then the file's length (the checksum field itself counts as zero).
    uint64_t sum = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(fresh.data());
    for (std::size_t i = 0; i < fresh.size(); i += 2) {
        sum += bytes[i] | (i + 1 < fresh.size() ? bytes[i + 1] << 8 : 0);
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    const uint32_t checksum = static_cast<uint32_t>(sum + fresh.size());
    for (int i = 0; i < 4; ++i)
        fresh[table.checksumOffset + i] = static_cast<char>(checksum >> (8 * i) & 0xFF);
    return fresh;
}

}  // namespace isp
