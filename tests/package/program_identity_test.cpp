/*
 * Checks how a program's version is worked out, from a header where there is a valid one and from
 * a table of checksums otherwise. The header cases take a well-formed sample, change bytes of it
 * and compare the VersionRecord that ParseHeader returns. IdentifyLegacy takes a text and a
 * checksum, and the checksum counts only when the text is not a header. VersionPart turns the
 * record into the text shown, so the kind set in the earlier steps decides what it prints.
 */
#include "package/program_identity.h"

#include <gtest/gtest.h>

#include <set>

#include "config/settings.h"
#include "package/checksum16.h"
#include "package/sample_image.h"

namespace isp {
namespace {

// The parser and the checksum take a bare pointer without a length, so b must be long enough for
// what they read and must outlive the pointer.
const uint8_t* Data(const Bytes& b) {
    return reinterpret_cast<const uint8_t*>(b.data());
}

// h is taken by value, so the shared sample stays whole and each case changes one byte of its own
// copy. The index is unchecked and must be below h.size().
Bytes With(Bytes h, std::size_t at, char value) {
    h[at] = value;
    return h;
}

TEST(HeaderParse, AcceptsOnlyWellFormedHeadersWithTheirCheckByte) {
    const Bytes type1 = HeaderType1("1.02");
    const Bytes type2 = HeaderType2("1.05 2008-11-20");
    const Bytes type3 = HeaderType3(4, "1.05 2008-11-20");
    struct Case {
        const char* what;
        Bytes header;
        uint8_t kind;
        uint8_t device;
        Bytes text;
    };
    // Type 1 holds its text in bytes 1 to 4 and its check in byte 5; type 2 has 15 characters in
    // bytes 1 to 15 and the check in byte 16. In type 3 the text starts at byte 2 and runs to byte
    // 49, padding included, with the check in byte 50. A refused header gives device 0, even where
    // the sample named device 4.
    const Case cases[] = {
        {"type 1", type1, 3, 0, "1.02"},
        {"type 1, wrong check byte", With(type1, 5, char(type1[5] + 1)), 1, 0, "unknown"},
        {"type 1, letter for a digit", With(type1, 3, 'x'), 1, 0, "unknown"},
        {"type 1, comma for the point", With(type1, 2, ','), 1, 0, "unknown"},
        {"type 2", type2, 3, 0, "1.05 2008-11-20"},
        {"type 2, wrong check byte", With(type2, 16, 0), 1, 0, "unknown"},
        {"type 2, slash in the date", With(type2, 10, '/'), 1, 0, "unknown"},
        {"type 3", type3, 3, 4, "1.05 2008-11-20" + Bytes(33, ' ')},
        {"type 3, no blank after the date", With(type3, 17, '_'), 1, 0, "unknown"},
        {"type 3, control byte in the free part", With(type3, 30, '\x1F'), 1, 0, "unknown"},
        {"type 3, last free byte a control byte", With(type3, 49, '\t'), 1, 0, "unknown"},
        {"type 3, wrong check byte", With(type3, 50, char(type3[50] ^ 1)), 1, 0, "unknown"},
        {"type 0", With(type1, 0, 0), 1, 0, "unknown"},
        {"type 4", With(type3, 0, 4), 1, 0, "unknown"},
    };
    for (const Case& c : cases) {
        const VersionRecord r = ParseHeader(Data(c.header));
        EXPECT_EQ(r.kind, c.kind) << c.what;
        EXPECT_EQ(r.device, c.device) << c.what;
        EXPECT_EQ(r.text, c.text) << c.what;
    }
}

TEST(HeaderParse, Type3FreePartIsOutsideTheCheckAndTheDigitsAreNotADate) {
    Bytes h = HeaderType3(57, "9.99 9999-99-99", "free text \xC4\xD6 \x7F");
    const uint8_t check = ByteAt(h, 50);
    EXPECT_EQ(ParseHeader(Data(h)).kind, VersionRecord::kHeader);
    // The 32 free bytes change while byte 50 stays, so the header parses again only if the check
    // leaves them out.
    for (std::size_t i = 18; i <= 49; ++i) h[i] = '~';
    EXPECT_EQ(ByteAt(h, 50), check);
    const VersionRecord r = ParseHeader(Data(h));
    EXPECT_EQ(r.kind, VersionRecord::kHeader);
    EXPECT_EQ(r.device, 57);
    // Bytes 2 to 49 make the text: 15 for version and date, 1 blank and 32 free.
    EXPECT_EQ(r.text.size(), 48u);
    // Bytes after the check byte are free.
    for (std::size_t i = 51; i < 64; ++i) h[i] = '\x01';
    EXPECT_EQ(ParseHeader(Data(h)), r);
}

TEST(LegacyIdentification, TableRows) {
    std::set<uint16_t> used;
    for (const auto& row : config::LegacyVersionTable()) used.insert(row.checksum);
    // A free checksum is searched for, so the last case holds whatever rows the table has. The
    // search starts at 1 because 0 is a row of its own.
    uint16_t notInTable = 1;
    while (used.count(notInTable)) ++notInTable;
    struct Case {
        uint16_t checksum;
        uint8_t kind;
        Bytes text;
        uint8_t clock;
        Bytes versionPart;
    };
    const Case cases[] = {
        {0, 2, "2.01 24MHz", 1, " v2.01"},     {36640, 2, "1.00 12MHz", 0, " v1.00"},
        {21197, 2, "1.00 24MHz", 1, " v1.00"}, {40940, 2, "1.06 12MHz", 0, " v1.06"},
        {52440, 2, "9.59 12MHz", 0, " v9.59"}, {61132, 2, "9.59 24MHz", 1, " v9.59"},
        {65520, 2, "3.22 24MHz", 1, " v3.22"}, {39870, 0, "prototype", 1, "???"},
        {notInTable, 1, "unknown", 1, "???"},
    };
    for (const Case& c : cases) {
        // An empty text cannot be a header, so the checksum alone decides.
        const LegacyIdentity id = IdentifyLegacy(Bytes(), c.checksum);
        EXPECT_EQ(id.record.kind, c.kind) << c.checksum;
        EXPECT_EQ(id.record.device, 0) << c.checksum;
        EXPECT_EQ(id.record.text, c.text) << c.checksum;
        EXPECT_EQ(id.clock24MHz, c.clock) << c.checksum;
        EXPECT_EQ(VersionPart(id.record), c.versionPart) << c.checksum;
    }
}

TEST(LegacyIdentification, AHeaderInTheTextWinsOverTheTable) {
    // By the table, 36640 would give clock 0, so the clock 1 expected below shows that the header
    // decided.
    const LegacyIdentity byHeader = IdentifyLegacy(HeaderType3(44, "4.10 2011-01-02"), 36640);
    EXPECT_EQ(byHeader.record.kind, VersionRecord::kHeader);
    EXPECT_EQ(byHeader.record.device, 44);
    EXPECT_EQ(byHeader.clock24MHz, 1);
    // A text that is not a header leaves the table to decide.
    const LegacyIdentity byTable = IdentifyLegacy(Bytes(64, 'x'), 36640);
    EXPECT_EQ(byTable.record.text, "1.00 12MHz");
    EXPECT_EQ(byTable.clock24MHz, 0);
}

TEST(LegacyIdentification, ChecksumOfTheAreaStartsAt155And69) {
    // The sample generator can steer the check of any area to any value.
    for (uint16_t wanted : {uint16_t{0}, uint16_t{36640}, uint16_t{65535}}) {
        Bytes area(128, 'A');
        ForceLegacyChecksum(area, wanted);
        EXPECT_EQ(LegacyChecksum(Data(area)), wanted);
    }
    Checksum16 manual(155, 69);
    Bytes area(128, '\0');
    // The product wraps at 256, so from i = 19 (133) on some bytes are above 127 and a sum over
    // signed values would differ.
    for (int i = 0; i < 128; ++i) area[i] = char(i * 7);
    manual.Feed(Data(area), 128);
    EXPECT_EQ(LegacyChecksum(Data(area)), manual.Value());
}

// Only the low four bits count: 0x83 gives 3, while 0x1F gives 15 and so the question mark.
TEST(VersionDigits, TenToFifteenShowAsQuestionMark) {
    EXPECT_EQ(VersionDigit(0), '0');
    EXPECT_EQ(VersionDigit(9), '9');
    EXPECT_EQ(VersionDigit(10), '?');
    EXPECT_EQ(VersionDigit(0x1F), '?');
    EXPECT_EQ(VersionDigit(0x83), '3');
}

TEST(VersionPart, ShowsFourCharactersOfLegacyAndTheWholeHeaderText) {
    EXPECT_EQ(VersionPart({0, 2, "1.06 12MHz"}), " v1.06");
    EXPECT_EQ(VersionPart({4, 3, "1.05 2008-11-20 x"}), " v1.05 2008-11-20 x");
    EXPECT_EQ(VersionPart({0, 1, "unknown"}), "???");
    EXPECT_EQ(VersionPart({0, 0, "prototype"}), "???");
}

}  // namespace
}  // namespace isp
