// The signature of a signed Windows program.  Authenticode stores it in a
// certificate table after everything else in the file, and the security
// entry of the PE header's data directories gives the table's file offset
// and size.  The package is read from the end of the file, so a signed
// delivery's package ends where its certificate table begins.
//
// Only a table that ends exactly at the end of the file counts as a
// signature; any other file, or a table that ends elsewhere or claims more
// bytes than the file has, is read as unsigned (the package then ends at the
// end of the file, as always).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/bytes.h"

namespace isp {

struct CertificateTable {
    bool isPeProgram = false;     // the file has a PE header with a security entry
    bool isSigned = false;        // its certificate table ends at the end of the file
    uint64_t offset = 0;          // where the table begins (when signed)
    uint64_t size = 0;            // its size in bytes (when signed)
    uint64_t entryOffset = 0;     // file offset of the 8-byte security entry
    uint64_t checksumOffset = 0;  // file offset of the PE header's 4-byte checksum
};

// Reads exactly n bytes at offset; false on any error or short read.
using ReadBytesAt = std::function<bool(uint64_t offset, uint8_t* buffer, std::size_t n)>;

// The certificate table of a file of fileSize bytes, read through read: a
// few hundred bytes of header, never the whole file.
CertificateTable FindCertificateTable(uint64_t fileSize, const ReadBytesAt& read);
CertificateTable FindCertificateTable(const Bytes& file);

// Where the package of a file ends: the start of its certificate table when
// the file is signed, else the end of the file.
inline uint64_t PackageEnd(const CertificateTable& table, uint64_t fileSize) {
    return table.isSigned ? table.offset : fileSize;
}

// A signed program made unsigned: the certificate table cut off, its
// security entry and the header checksum (which covered the signed file)
// zeroed.  Any other file comes back unchanged.
Bytes WithoutCertificateTable(const Bytes& file);

// Authenticode appends the table at an 8-byte boundary and pads the file to
// reach it, which would put bytes between a package and the table.  The base
// of a PE program is padded here with zero bytes so that base and package
// together end at that boundary (the reader never reads before the
// package's terminator, so the padding is never read).
Bytes PaddedForSignature(const Bytes& base, std::size_t packageSize);

// A PE program with its header checksum computed afresh for its present
// bytes (a package appended behind it changes them); any other file comes
// back unchanged.  Signing computes it again, over the signed file.
Bytes WithFreshChecksum(const Bytes& file);

}  // namespace isp
