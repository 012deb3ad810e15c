#include "window/status_grid_drawing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace isp {
namespace {

// Writes down the drawing steps in order, one word each.
class RecordingSurface : public StatusGridSurface {
  public:
    void DrawCells(int line, int column, const std::string& text) override {
        steps.push_back("text " + std::to_string(line) + ":" + std::to_string(column) + " " +
                        text.substr(0, text.find_last_not_of(' ') + 1));
    }
    void InvertRight(int line, int percent) override {
        steps.push_back("invert " + std::to_string(line) + " " + std::to_string(percent));
    }
    std::vector<std::string> steps;
};

// Each call of the log draws what it changed, in an order that leaves the
// right picture: the bar after the text it inverts, and only lines in use.
TEST(StatusGridDrawing, EachCallDrawsWhatItChangedInOrder) {
    struct Case {
        const char* what;
        std::function<StatusGrid::Change(StatusGrid&)> call;
        std::vector<std::string> steps;
        int top, bottom;  // lines drawn on; bottom < top for none
    };
    // A grid of 10 columns by 4 rows, holding "one" and then "two".
    const Case cases[] = {
        {"add draws the lines in use, not the empty ones",
         [](StatusGrid& g) { return g.Add("three"); },
         {"text 1:0 one", "text 2:0 two", "text 3:0 three"},
         1,
         3},
        {"status without progress draws the status cells alone",
         [](StatusGrid& g) { return g.Status("ok", 4); },
         {"text 2:6   ok"},
         2,
         2},
        {"progress draws the line, then inverts it",
         [](StatusGrid& g) { return g.Progress(45, 100, 1); },
         {"text 2:0 two    45%", "invert 2 45"},
         2,
         2},
        {"an ignored call draws nothing",
         [](StatusGrid& g) {
             g.Progress(45, 100, 1);
             return g.Progress(45, 100, 1);
         },
         {},
         0,
         -1},
    };
    for (const Case& c : cases) {
        StatusGrid grid;
        grid.Clear(10 * 8, 4 * 16, 8, 16);
        grid.Add("one");
        grid.Add("two");
        const StatusGrid::Change change = c.call(grid);
        RecordingSurface surface;
        const LineSpan span = DrawChange(grid, change, surface);
        EXPECT_EQ(surface.steps, c.steps) << c.what;
        EXPECT_EQ(span.Empty(), c.bottom < c.top) << c.what;
        if (!span.Empty()) {
            EXPECT_EQ(span.top, c.top) << c.what;
            EXPECT_EQ(span.bottom, c.bottom) << c.what;
        }
    }
    // Status after progress redraws the whole line, wiping the bar.
    StatusGrid grid;
    grid.Clear(10 * 8, 4 * 16, 8, 16);
    grid.Add("two");
    grid.Progress(1, 2, 1);
    RecordingSurface surface;
    DrawChange(grid, grid.Status("ok", 4), surface);
    EXPECT_EQ(surface.steps, std::vector<std::string>{"text 1:0 two     ok"});
}

}  // namespace
}  // namespace isp
