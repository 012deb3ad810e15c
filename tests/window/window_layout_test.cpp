/*
 * Checks where the window is put on a screen and how package text is turned into label text, each
 * as plain input against expected output.
 */
#include "window/window_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace isp {
namespace {

TEST(WindowLayout, PlacementIs120PixelsAboveTheCentreAndNeverOffTheTopOrLeft) {
    struct Case {
        PixelRect screen;
        PixelPoint expected;
    };
    const std::vector<Case> cases = {
        {{0, 0, 1920, 1080}, {632, 274}},    {{0, 0, 1024, 768}, {184, 118}},
        {{0, 0, 800, 480}, {72, 0}},          // less than 120 above the centre: top edge
        {{0, 0, 640, 480}, {0, 0}},           // narrower than the window
        {{1920, 0, 1024, 768}, {2104, 118}},  // a second screen
    };
    for (const Case& c : cases) {
        // For 1920 x 1080, x = (1920 - 656) / 2 = 632 and y = (1080 - 292) / 2 - 120 = 274; at 480
        // high, 94 - 120 is negative and becomes 0.
        const PixelPoint p = WindowPlacement(c.screen, 656, 292);
        EXPECT_EQ(p.x, c.expected.x) << c.screen.width << "x" << c.screen.height;
        EXPECT_EQ(p.y, c.expected.y) << c.screen.width << "x" << c.screen.height;
    }
}

TEST(WindowLayout, LabelTurnsThePackagesLineBreaksIntoLines) {
    EXPECT_EQ(LabelText("Orla 30 panel\r\n1.05"), "Orla 30 panel\n1.05");
    EXPECT_EQ(LabelText("File read error"), "File read error");
    // Only the pair \r\n is rewritten; a lone \r stays.
    EXPECT_EQ(LabelText("a\rb\r\n"), "a\rb\n");
}

}  // namespace
}  // namespace isp
