/*
 * Drives the log grid through its public calls and checks three results of each: the text held in
 * the lines, the Change that tells a window what to redraw, and the finished lines handed to
 * onLineFinished. Clear sets the layout, Add opens a new current line, and Status and Progress
 * then write at the right end of that line. A line stays current until Add, Clear or Finish ends
 * it, so the order of these calls decides what the sink receives.
 */
#include "shell/status_grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace isp {
namespace {

// The main window's log: 640 x 208 pixels with 8 x 16-pixel cells.
class GridTest : public ::testing::Test {
  protected:
    // The sink is installed before the first Clear, so no finished line can be missed. 640 / 8
    // gives the 80 columns and 208 / 16 the 13 rows that the expected strings below count on.
    void SetUp() override {
        grid.onLineFinished = [this](const std::string& line) { finished.push_back(line); };
        grid.Clear(640, 208, 8, 16);
    }
    // Line() returns text filled with blanks to the full width. The text must not be longer than
    // 80 characters, or the unsigned subtraction wraps.
    std::string Padded(const std::string& text) {
        return text + std::string(80 - text.size(), ' ');
    }

    StatusGrid grid;
    std::vector<std::string> finished;
};

TEST_F(GridTest, LaysOutEightyByThirteenAndScrollsAtTheFourteenthLine) {
    EXPECT_EQ(grid.Columns(), 80);
    EXPECT_EQ(grid.Rows(), 13);
    EXPECT_EQ(grid.LineCount(), 0);
    for (int i = 1; i <= 14; ++i) grid.Add("line " + std::to_string(i));
    EXPECT_EQ(grid.LineCount(), 13);
    for (int i = 1; i <= 13; ++i) EXPECT_EQ(grid.Line(i), Padded("line " + std::to_string(i + 1)));
}

TEST(GridLayout, CapsColumnsAndRowsAndToleratesTinyControls) {
    StatusGrid grid;
    // Asks for 300 columns and 300 rows; the limits are 255 and 256.
    grid.Clear(8 * 300, 4 * 300, 8, 4);
    EXPECT_EQ(grid.Columns(), 255);
    EXPECT_EQ(grid.Rows(), 256);
    grid.Add(std::string(300, 'x'));
    EXPECT_EQ(grid.Line(1), std::string(255, 'x'));

    // A control smaller than one cell has no line to show; adding is ignored.
    grid.Clear(7, 100, 8, 16);
    EXPECT_EQ(grid.Columns(), 0);
    EXPECT_FALSE(grid.Add("text").changed);
    EXPECT_EQ(grid.LineCount(), 0);
}

TEST_F(GridTest, StatusIsRightAlignedInItsColumn) {
    struct Case {
        std::string text;
        int width;
        std::string line;
    };
    const std::string longText(90, 's');
    // The status always ends in column 80. A text longer than its width is still shown whole, as
    // "error" is with width 4, while a width beyond the line blanks out "Erasing" as well.
    const std::vector<Case> cases = {
        {"ok", 4, "Erasing" + std::string(71, ' ') + "ok"},
        {"program successfully updated", 0,
         "Erasing" + std::string(80 - 7 - 28, ' ') + "program successfully updated"},
        {"error", 4, "Erasing" + std::string(68, ' ') + "error"},
        {longText, 4, std::string(80, 's')},
        {"ok", 200, std::string(78, ' ') + "ok"},
    };
    for (const auto& c : cases) {
        grid.Add("Erasing");
        StatusGrid::Change change = grid.Status(c.text, c.width);
        EXPECT_EQ(grid.Line(grid.LineCount()), c.line) << c.text << " / " << c.width;
        EXPECT_TRUE(change.titleCaptionOnly);
        // Without progress on the line only the status cells are drawn.
        EXPECT_EQ(change.firstLine, 0);
        EXPECT_EQ(change.partColumn + static_cast<int>(change.partText.size()), 80);
    }
}

TEST_F(GridTest, ProgressPercentages) {
    struct Case {
        int32_t position, total;
        std::string shown;
    };
    // A total of 0 takes the position itself as the percentage, and results are held between 0 and
    // 100. Two negative values divide to a positive one, -1 / -4 being 25%. In the last case
    // position times 100 would not fit in 32 bits.
    const std::vector<Case> cases = {
        {50, 200, "25%"},
        {30, 0, "30%"},
        {-5, 10, "0%"},
        {500, 100, "100%"},
        {7, 100, "7%"},
        {-1, -4, "25%"},
        {2000000000, 2000000000, "100%"},
    };
    for (const auto& c : cases) {
        grid.Add("Programming");
        StatusGrid::Change change = grid.Progress(c.position, c.total, 1);
        ASSERT_TRUE(change.changed);
        std::string line = grid.Line(grid.LineCount());
        EXPECT_EQ(line.substr(80 - c.shown.size()), c.shown) << c.position << "/" << c.total;
        EXPECT_EQ(line.substr(0, 11), "Programming");
        EXPECT_EQ(change.invertLine, grid.LineCount());
    }
}

TEST_F(GridTest, ProgressDrawsOnlyWhenThePercentageGrows) {
    grid.Add("Programming");
    EXPECT_TRUE(grid.Progress(45, 100, 1).changed);
    EXPECT_FALSE(grid.Progress(45, 100, 1).changed);
    EXPECT_FALSE(grid.Progress(10, 100, 1).changed);
    EXPECT_EQ(grid.LastPercent(), 45);
    EXPECT_TRUE(grid.Progress(46, 100, 1).changed);
    // The step counts from the last percentage drawn: after 46 with a step of 5, 50 is too early
    // and 51 is drawn.
    EXPECT_FALSE(grid.Progress(50, 100, 5).changed);
    EXPECT_TRUE(grid.Progress(51, 100, 5).changed);
    // A new line always takes its first percentage, even 0 with a step of 100.
    grid.Add("Verifying");
    EXPECT_EQ(grid.LastPercent(), StatusGrid::kNoPercent);
    EXPECT_TRUE(grid.Progress(0, 100, 100).changed);
}

TEST_F(GridTest, StatusAfterProgressRedrawsTheWholeLine) {
    grid.Add("Programming");
    grid.Progress(45, 100, 1);
    StatusGrid::Change change = grid.Status("ok", 4);
    EXPECT_EQ(change.firstLine, 1);
    EXPECT_EQ(change.lastLine, 1);
    EXPECT_EQ(change.partLine, 0);
    // The shorter "ok" leaves nothing of "45%" behind: 11 characters, 67 blanks and 2 characters
    // make 80.
    EXPECT_EQ(grid.Line(1), "Programming" + std::string(67, ' ') + "ok");
    EXPECT_EQ(grid.LastPercent(), 45);
}

TEST_F(GridTest, CallsOnAnEmptyLogChangeNothing) {
    EXPECT_FALSE(grid.Status("ok", 4).changed);
    EXPECT_FALSE(grid.Progress(5, 10, 1).changed);
    grid.Add("Erasing");
    grid.Clear(640, 208, 8, 16);
    EXPECT_FALSE(grid.Status("ok", 4).changed);
    EXPECT_FALSE(grid.Progress(5, 10, 1).changed);
    EXPECT_EQ(grid.LineCount(), 0);
    EXPECT_EQ(grid.Line(1), "");
}

TEST_F(GridTest, TitleShowsTheTextBeforeAColon) {
    StatusGrid::Change add = grid.Add("Device: Orla 80");
    EXPECT_EQ(grid.Line(1), Padded("Device: Orla 80"));
    EXPECT_EQ(add.titleTail, "Device");
    EXPECT_FALSE(add.titleCaptionOnly);

    // Without a colon the title takes the whole line, trailing blanks included.
    EXPECT_EQ(grid.Add("Erasing").titleTail, Padded("Erasing"));

    grid.Add("Programming");
    EXPECT_EQ(grid.Progress(45, 100, 1).titleTail, "45% - " + Padded("Programming").substr(0, 77));

    grid.Add("Step: two");
    // The percentage goes in front of the text already cut at its colon.
    EXPECT_EQ(grid.Progress(9, 100, 1).titleTail, "9% - Step");
}

TEST_F(GridTest, FinishedLinesGoToTheSinkOnceWithoutTrailingBlanks) {
    grid.Add("Erasing");
    grid.Status("ok", 4);
    // "Erasing" is still the current line here and may change, so the sink has not seen it yet.
    EXPECT_TRUE(finished.empty());
    grid.Add("Programming");
    grid.Progress(100, 100, 1);
    grid.Clear(640, 208, 8, 16);  // ends the current line
    grid.Clear(640, 208, 8, 16);  // nothing more to end
    grid.Add("Restart");
    grid.Finish();
    grid.Finish();
    ASSERT_EQ(finished.size(), 3u);
    EXPECT_EQ(finished[0], "Erasing" + std::string(71, ' ') + "ok");
    EXPECT_EQ(finished[1], "Programming" + std::string(65, ' ') + "100%");
    EXPECT_EQ(finished[2], "Restart");
}

// A line handed on before it ended (a question follows it) is not handed on
// twice, unless it changed afterwards.
TEST_F(GridTest, ALineHandedOnEarlyComesAgainOnlyWhenChanged) {
    grid.Add("Program version in file         1.05");
    grid.Finish();
    grid.Add("Programming");
    grid.Progress(50, 100, 1);
    grid.Finish();
    grid.Status("error", 4);
    // Adding "Restart" ends the "Programming" line, which is handed on again because its status
    // changed after Finish. "Restart" itself is never ended, so three lines arrive.
    grid.Add("Restart");
    ASSERT_EQ(finished.size(), 3u);
    EXPECT_EQ(finished[0], "Program version in file         1.05");
    EXPECT_EQ(finished[1], "Programming" + std::string(66, ' ') + "50%");
    EXPECT_EQ(finished[2], "Programming" + std::string(64, ' ') + "error");
}

}  // namespace
}  // namespace isp
