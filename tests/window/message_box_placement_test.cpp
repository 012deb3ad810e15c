// The question and information boxes stand clear of the log: below it where
// the screen has room, else above it, centred on it across and kept on the
// screen.
#include "window/message_box_placement.h"

#include <gtest/gtest.h>

#include <string>

namespace isp {
namespace {

TEST(MessageBoxPlacement, ClearOfTheLogAndOnTheScreen) {
    struct Case {
        const char* name;
        PixelRect screen;
        PixelRect log;
        int width, height;
        int left, top;
    };
    const Case cases[] = {
        {"room below", {0, 0, 1280, 1024}, {320, 298, 640, 208}, 200, 90, 540, 506},
        {"no room below: above", {0, 0, 1280, 560}, {320, 298, 640, 208}, 200, 90, 540, 208},
        {"room for neither: top of the screen",
         {0, 0, 800, 280},
         {0, 50, 640, 208},
         200,
         90,
         220,
         0},
        {"wider than the log: kept on the screen",
         {0, 0, 1024, 768},
         {0, 100, 640, 208},
         700,
         90,
         0,
         308},
        {"right edge", {0, 0, 1024, 768}, {600, 100, 640, 208}, 300, 90, 724, 308},
        {"second screen", {1280, 0, 1024, 768}, {1400, 100, 640, 208}, 200, 90, 1620, 308},
    };
    for (const Case& c : cases) {
        const PixelPoint p = MessageBoxPlacement(c.screen, c.log, c.width, c.height);
        EXPECT_EQ(p.x, c.left) << c.name;
        EXPECT_EQ(p.y, c.top) << c.name;
        // Never over the log's lines.
        const bool overLog = p.y + c.height > c.log.top && p.y < c.log.top + c.log.height;
        const bool roomSomewhere = c.screen.height >= c.log.height + c.height;
        if (roomSomewhere) {
            EXPECT_FALSE(overLog) << c.name;
        }
    }
}

}  // namespace
}  // namespace isp
