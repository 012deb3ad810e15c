/*
 * Checks that resources are found whatever the case of the name, that registering a name again
 * replaces its bytes, and that a failed lookup empties the caller's buffer.
 */
#include "platform/resources.h"

#include <gtest/gtest.h>

namespace isp {
namespace {

TEST(Resources, FoundByNameWithoutRegardToCase) {
    // The length is given because the data starts with a zero byte, which would otherwise end it.
    RegisterResource("Icon_Program", Bytes("\x00\x01\x02", 3));
    Bytes data;
    for (const char* name : {"Icon_Program", "ICON_PROGRAM", "icon_program"}) {
        EXPECT_TRUE(FindResource(name, data)) << name;
        EXPECT_EQ(data, Bytes("\x00\x01\x02", 3));
    }
    RegisterResource("icon_program", Bytes("new"));
    EXPECT_TRUE(FindResource("Icon_Program", data));
    EXPECT_EQ(data, "new");
    UnregisterResource("ICON_program");
    EXPECT_FALSE(FindResource("Icon_Program", data));
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(FindResource("", data));
}

TEST(Resources, FilesEmbeddedAtBuildTimeAreRegistered) {
    Bytes data;
    ASSERT_TRUE(FindResource("EMBEDDED_SAMPLE", data));
    EXPECT_EQ(data, Bytes("embedded \x00\x01\xff bytes\n", 19));
}

}  // namespace
}  // namespace isp
