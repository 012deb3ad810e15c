/*
 * Works out a program's version record from its header or, for legacy programs, from a checksum
 * looked up in a table. A header counts only when its pattern and its one-byte sum both fit.
 * Legacy identification tries the header text first and turns to the table when that is rejected.
 * The resulting record's kind then decides what the label shows.
 */
#include "package/program_identity.h"

#include <unordered_map>

#include "config/settings.h"
#include "package/checksum16.h"

namespace isp {
namespace {

bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// Tests bytes against a pattern in which 'D' stands for any digit and every
// other character for itself.
bool MatchesPattern(const uint8_t* bytes, const char* pattern) {
    // The pattern's length sets how many bytes may be read, so the caller must have that many.
    for (std::size_t i = 0; pattern[i] != '\0'; ++i) {
        if (pattern[i] == 'D') {
            if (!IsDigit(bytes[i])) return false;
        } else if (bytes[i] != static_cast<uint8_t>(pattern[i])) {
            return false;
        }
    }
    return true;
}

uint8_t SumOf(const uint8_t* bytes, std::size_t n) {
    uint8_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    return sum;
}

Bytes TextOf(const uint8_t* bytes, std::size_t n) {
    return Bytes(reinterpret_cast<const char*>(bytes), n);
}

const std::unordered_map<uint16_t, uint16_t>& LegacyLookup() {
    static const std::unordered_map<uint16_t, uint16_t> lookup = [] {
        std::unordered_map<uint16_t, uint16_t> m;
        // emplace keeps the first row when a checksum occurs twice in the table.
        for (const auto& row : config::LegacyVersionTable())
            m.emplace(row.checksum, row.versionCode);
        return m;
    }();
    return lookup;
}

constexpr uint16_t kPrototypeCode = 0xFFFF;

}  // namespace

char VersionDigit(uint32_t value) {
    const uint32_t d = value & 0x0F;
    return d < 10 ? static_cast<char>('0' + d) : '?';
}

VersionRecord ParseHeader(const uint8_t* h) {
    VersionRecord record;
    switch (h[0]) {
        case 1:
            // The sum wraps at 256. For "1.23" it is 49 + 46 + 50 + 51 = 196, which h[5] must
            // hold.
            if (MatchesPattern(h + 1, "D.DD") && h[5] == SumOf(h + 1, 4))
                record = {0, VersionRecord::kHeader, TextOf(h + 1, 4)};
            break;
        case 2:
            if (MatchesPattern(h + 1, "D.DD DDDD-DD-DD") && h[16] == SumOf(h + 1, 15))
                record = {0, VersionRecord::kHeader, TextOf(h + 1, 15)};
            break;
        // Type 3 has the device byte at h[1], the 16 pattern characters at h[2] to h[17] and free
        // text up to h[49]. The sum in h[50] covers the device byte and the pattern characters;
        // the free text is only tested for control characters below 32.
        case 3: {
            if (!MatchesPattern(h + 2, "D.DD DDDD-DD-DD ")) break;
            bool printable = true;
            for (std::size_t i = 18; i <= 49; ++i) printable = printable && h[i] >= 32;
            if (printable && h[50] == SumOf(h + 1, 17))
                record = {h[1], VersionRecord::kHeader, TextOf(h + 2, 48)};
            break;
        }
        default:
            break;
    }
    return record;
}

LegacyIdentity IdentifyLegacy(const Bytes& text, uint16_t checksum) {
    LegacyIdentity id;
    if (!text.empty()) {
        Bytes h = text;
        h.resize(kHeaderSize, '\0');  // a short text is read as if padded with zeros
        VersionRecord header = ParseHeader(reinterpret_cast<const uint8_t*>(h.data()));
        if (header.kind == VersionRecord::kHeader) {
            id.record = header;
            return id;
        }
    }
    auto it = LegacyLookup().find(checksum);
    // With no table row the record stays "unknown" and clock24MHz keeps its default of 1.
    if (it == LegacyLookup().end()) return id;
    const uint16_t v = it->second;
    if (v == kPrototypeCode) {
        id.record = {0, VersionRecord::kPrototype, "prototype"};
        return id;
    }
    // The low three hex digits are the version and the top bit is the clock: 0x8123 gives "1.23
    // 24MHz", 0x0123 gives "1.23 12MHz".
    Bytes t{VersionDigit(v >> 8u), '.', VersionDigit(v >> 4u), VersionDigit(v)};
    t += (v & 0x8000) ? " 24MHz" : " 12MHz";
    id.record = {0, VersionRecord::kLegacy, t};
    id.clock24MHz = (v & 0x8000) ? 1 : 0;
    return id;
}

uint16_t LegacyChecksum(const uint8_t* area) {
    Checksum16 check(Checksum16::kVersionA, Checksum16::kVersionB);
    check.Feed(area, 128);
    return check.Value();
}

// When the result is false, offset is left as the caller had it.
bool HeaderOffset(ImageKind kind, std::size_t& offset) {
    switch (kind) {
        case ImageKind::Kind512K:
            offset = 68;
            return true;
        case ImageKind::Kind28K:
        case ImageKind::Kind56K:
            offset = 0;
            return true;
        case ImageKind::Kind120K:
            offset = 240;
            return true;
        case ImageKind::Kind25408:
            offset = 25344;
            return true;
        case ImageKind::Kind137351:
            offset = 137280;
            return true;
        case ImageKind::Kind32K:
        case ImageKind::Kind64K:
        case ImageKind::None:
            break;
    }
    return false;
}

Bytes VersionPart(const VersionRecord& record) {
    if (record.kind == VersionRecord::kLegacy) return " v" + record.Text(4);
    if (record.kind == VersionRecord::kHeader) return " v" + record.text;
    return "???";
}

}  // namespace isp
