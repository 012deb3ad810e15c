// Identification of a program: its 64-byte header, or for the two legacy
// kinds a check over its last 128 bytes looked up in the legacy version table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "package/image_kind.h"
#include "platform/bytes.h"

namespace isp {

constexpr std::size_t kHeaderSize = 64;

// A version record: the device code it carries, its kind and its text.
struct VersionRecord {
    static constexpr uint8_t kPrototype = 0;
    static constexpr uint8_t kUnknown = 1;
    static constexpr uint8_t kLegacy = 2;
    static constexpr uint8_t kHeader = 3;

    uint8_t device = 0;
    uint8_t kind = kUnknown;
    Bytes text = "unknown";

    // The text cut to at most n bytes.
    Bytes Text(std::size_t n) const { return text.substr(0, n); }
    // The stored form: device byte, kind byte, text (at most 255 bytes in all).
    Bytes Encoded() const { return Cut255(Bytes{char(device), char(kind)} + text); }

    bool operator==(const VersionRecord& o) const {
        return device == o.device && kind == o.kind && text == o.text;
    }
};

// Parses 64 header bytes.  An accepted header of type 1, 2 or 3 gives a
// record of kind 3 (with the device byte for type 3); anything else gives the
// "unknown" record.
VersionRecord ParseHeader(const uint8_t* header);

struct LegacyIdentity {
    VersionRecord record;
    uint8_t clock24MHz = 1;  // 1 = a 24 MHz build
};

// Identifies a legacy program from the 64 bytes before its checksum area
// (text, or empty to use the table only) and the check over that area.
LegacyIdentity IdentifyLegacy(const Bytes& text, uint16_t checksum);

// The check of the legacy area: Checksum16 from 155/69 over 128 bytes.
uint16_t LegacyChecksum(const uint8_t* area);

// Where the header of a kind lies in the program image; false for the legacy
// kinds (and None), which have no fixed header place.
bool HeaderOffset(ImageKind kind, std::size_t& offset);

// Version part of the program label: "???", or " v" and the version text.
Bytes VersionPart(const VersionRecord& record);

// A digit of a legacy version code: "0".."9", "?" for 10..15 (low 4 bits).
char VersionDigit(uint32_t value);

}  // namespace isp
