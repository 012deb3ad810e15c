/*
 * Pins the configuration data: the legacy table is checked as a whole for size, uniqueness and
 * coverage, then by sample rows; the installation settings are checked by exact value or, for some
 * entry codes, by length alone.
 */
#include "config/settings.h"

#include <gtest/gtest.h>

#include <set>

namespace isp::config {
namespace {

TEST(LegacyVersionTable, HasEveryVersionOnceInBothClocksAndOnePrototype) {
    const auto& table = LegacyVersionTable();
    // 9 majors times 60 minors times 2 clocks make 1080, and the prototype's 0xFFFF is one more.
    ASSERT_EQ(table.size(), 1081u);
    std::set<uint16_t> checksums, codes;
    for (const auto& row : table) {
        checksums.insert(row.checksum);
        codes.insert(row.versionCode);
    }
    // A set drops duplicates, so equal sizes mean that no checksum or code occurs twice.
    EXPECT_EQ(checksums.size(), table.size());
    EXPECT_EQ(codes.size(), table.size());
    for (int major = 1; major <= 9; ++major)
        for (int minor = 0; minor <= 59; ++minor) {
            // The minor's two digits take four bits each: 9.59 gives 0x0959, and 0x8959 with the
            // top bit set for the other clock.
            uint16_t code = static_cast<uint16_t>(major << 8 | (minor / 10) << 4 | minor % 10);
            EXPECT_TRUE(codes.count(code)) << std::hex << code;
            EXPECT_TRUE(codes.count(code | 0x8000)) << std::hex << code;
        }
    EXPECT_TRUE(codes.count(0xFFFF));
}

TEST(LegacyVersionTable, HoldsTheKnownRows) {
    const std::pair<uint16_t, uint16_t> known[] = {
        {0, 0x8201},     {36640, 0x0100}, {21197, 0x8100}, {40940, 0x0106},
        {39870, 0xFFFF}, {52440, 0x0959}, {61132, 0x8959}, {65520, 0x8322},
    };
    for (const auto& [checksum, code] : known) {
        // Without this flag a checksum missing from the table would pass, since the inner loop
        // would compare nothing.
        bool found = false;
        for (const auto& row : LegacyVersionTable())
            if (row.checksum == checksum) {
                found = true;
                EXPECT_EQ(row.versionCode, code) << checksum;
            }
        EXPECT_TRUE(found) << checksum;
    }
}

TEST(InstallationSettings, EntryCodesHaveTheirFormsLengths) {
    const auto& s = Settings();
    EXPECT_EQ(s.markerPhrase, Bytes("FX7QK2R\r\n"));
    EXPECT_EQ(EntryCode("1").size(), 16u);
    EXPECT_EQ(EntryCode("3").size(), 17u);
    EXPECT_EQ(EntryCode("10").size(), 7u);
    EXPECT_EQ(EntryCode("24"), Bytes("\x8C\x84"));
    EXPECT_EQ(EntryCode("63").size(), 18u);
    EXPECT_EQ(s.entryWords.at(15).command, "JKT");
    EXPECT_EQ(s.entryWords.at(60).acknowledge, "acw");
    EXPECT_EQ(s.lengthMask, 0x5A3C96E1u);
    EXPECT_EQ(s.keyStepConstant, 0x6D2B79F5u);
    EXPECT_EQ(s.code7.checkSeed, 0x3C);
}

}  // namespace
}  // namespace isp::config
