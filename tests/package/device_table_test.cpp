/*
 * Checks the device table as data: its rows and codes, the lookup by code, and how the name and
 * label of W78E365 variants relate to their base devices.
 */
#include "package/device_table.h"

#include <gtest/gtest.h>

#include <string>

namespace isp {
namespace {

TEST(DeviceTable, HoldsFiftyFiveCodesInOrderWithTheGapsMissing) {
    const auto& table = DeviceTable();
    ASSERT_EQ(table.size(), 55u);
    for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].code, table[i].code);
    // Codes 1 to 65 in 55 rows leave ten gaps; seven of them are probed here, plus values just
    // outside the range and the largest byte.
    for (int code : {0, 29, 30, 35, 39, 42, 43, 52, 66, 255})
        EXPECT_EQ(FindDevice(static_cast<uint8_t>(code)), nullptr) << code;
    EXPECT_EQ(table.front().code, 1);
    EXPECT_EQ(table.back().code, 65);
}

TEST(DeviceTable, VariantsShowTheirBaseNameOnTheLabel) {
    const std::pair<int, int> variants[] = {{56, 19}, {57, 6}, {58, 1}, {61, 27}};
    for (auto [variant, base] : variants) {
        const DeviceRow* v = FindDevice(static_cast<uint8_t>(variant));
        const DeviceRow* b = FindDevice(static_cast<uint8_t>(base));
        ASSERT_TRUE(v && b);
        EXPECT_EQ(std::string(v->labelName), b->name);
        EXPECT_EQ(std::string(v->name), std::string(b->name) + " (W78E365)");
        EXPECT_TRUE(IsW78E365Variant(static_cast<uint8_t>(variant)));
        EXPECT_FALSE(IsW78E365Variant(static_cast<uint8_t>(base)));
    }
    // Codes 59 and 60 carry the very names of 14 and 15, so a name alone does not identify a code.
    EXPECT_STREQ(FindDevice(59)->name, FindDevice(14)->name);
    EXPECT_STREQ(FindDevice(60)->name, FindDevice(15)->name);
    for (const DeviceRow& row : DeviceTable()) {
        if (IsW78E365Variant(row.code)) continue;
        EXPECT_STREQ(row.name, row.labelName);
    }
}

}  // namespace
}  // namespace isp
