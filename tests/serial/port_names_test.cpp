#include "serial/port_names.h"

#include <gtest/gtest.h>

namespace isp::serial {
namespace {

using Names = std::vector<std::string>;

TEST(PortOrder, SortsByNumberWhenBothHaveOneElseByText) {
    struct Case {
        Names given;
        Names sorted;
    };
    const Case cases[] = {
        {{"COM10", "COM3", "COM1"}, {"COM1", "COM3", "COM10"}},
        {{"VSP5", "COM2"}, {"COM2", "VSP5"}},
        {{"COM4", "COM300"}, {"COM300", "COM4"}},  // 300 is out of range: text order
        // The rule is not a total order; the exchange sort decides the result.
        {{"COM300", "COM10", "COM4"}, {"COM10", "COM300", "COM4"}},
        {{"COM2", "COM-1"}, {"COM-1", "COM2"}},    // negative: text order
        {{"COM", "COM1"}, {"COM", "COM1"}},        // nothing to convert
        {{"com10", "com9"}, {"com10", "com9"}},    // only upper-case COM is removed
        {{"COM 7", "COM12"}, {"COM 7", "COM12"}},  // leading blanks convert
        {{"12", "COM3"}, {"COM3", "12"}},          // a bare number counts as well
        {{"ttyUSB40", "COM1", "ttyAMA0", "COM33"}, {"COM1", "COM33", "ttyAMA0", "ttyUSB40"}},
        {{"COM99999999999", "COM1"}, {"COM1", "COM99999999999"}},  // overflow: text order
        {{}, {}},
    };
    for (const Case& c : cases) {
        Names names = c.given;
        SortPortNames(names);
        EXPECT_EQ(names, c.sorted);
    }
}

TEST(PortOrder, AcceleratorDigitsAreSharedByTheWholeList) {
    struct Case {
        Names names;
        Names captions;
    };
    const Case cases[] = {
        {{"COM1", "COM3", "COM10"}, {"COM&1", "COM&3", "COM1&0"}},
        {{"COM1", "COM2", "COM10", "COM11"}, {"COM&1", "COM&2", "COM1&0", "COM11"}},
        {{"COM21", "COM12"}, {"COM2&1", "COM1&2"}},  // digits tried in their own order
        {{"VSP", "A&B5"}, {"VSP", "A&&B&5"}},        // no digit; a literal & doubled
        {{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9", "COM10", "COM20"},
         {"COM&1", "COM&2", "COM&3", "COM&4", "COM&5", "COM&6", "COM&7", "COM&8", "COM&9", "COM1&0",
          "COM20"}},
    };
    for (const Case& c : cases) EXPECT_EQ(AcceleratorCaptions(c.names), c.captions);
}

}  // namespace
}  // namespace isp::serial
