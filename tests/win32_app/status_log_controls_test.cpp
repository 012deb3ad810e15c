// The status log control's pixels: the grid laid out on the font in use, ink
// in the cells of characters and button face elsewhere, the inverted bar,
// lines pushed out at the top, and one look whether its window is enabled.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "win32_app/status_log_control.h"
#include "win32_app/win32_fonts.h"
#include "window_controls_test_support.h"

namespace isp::win32app {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 208;

std::vector<uint32_t> Bits(const StatusLogControl& log) {
    std::vector<uint32_t> bits;
    for (int y = 0; y < log.Height(); ++y)
        for (int x = 0; x < log.Width(); ++x) bits.push_back(log.Pixel(x, y));
    return bits;
}

// The log as the main window holds it: 640 x 208 at (8, 52).
class StatusLogControlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(parent.Handle()) << test::kNoWindowHelp;
        ASSERT_TRUE(log.Create(parent.Handle(), 8, 52, kWidth, kHeight));
        log.Reset();
        face = test::PixelOf(::GetSysColor(COLOR_BTNFACE));
    }

    // Whether every pixel of a character cell (line 1-based, column 0-based)
    // is button face.
    bool CellBlank(int line, int column) const {
        const StatusGrid& grid = log.Grid();
        for (int y = (line - 1) * grid.LineHeight(); y < line * grid.LineHeight(); ++y)
            for (int x = column * grid.CharWidth(); x < (column + 1) * grid.CharWidth(); ++x)
                if (log.Pixel(x, y) != face) return false;
        return true;
    }

    // Ink stands exactly in the cells whose character is not a blank.
    void ExpectInkWhereTheGridHasCharacters(int line) const {
        const std::string text = log.Grid().Line(line);
        for (int column = 0; column < log.Grid().Columns(); ++column) {
            const bool blank = column >= static_cast<int>(text.size()) || text[column] == ' ';
            EXPECT_EQ(CellBlank(line, column), blank)
                << "line " << line << " column " << column << " of \"" << text << "\"";
        }
    }

    test::ParentWindow parent;
    StatusLogControl log;
    uint32_t face = 0;
};

TEST_F(StatusLogControlTest, GridIsLaidOutOnTheFixedPitchFontInUse) {
    for (int points : {12, 10}) {
        log.SetFontSize(points);
        log.ClearLog();
        ASSERT_TRUE(IsFixedPitch(log.Font())) << points;
        HDC dc = ::CreateCompatibleDC(nullptr);
        HGDIOBJ old = ::SelectObject(dc, log.Font());
        SIZE blank{};
        ::GetTextExtentPoint32W(dc, L" ", 1, &blank);
        ::SelectObject(dc, old);
        ::DeleteDC(dc);
        const StatusGrid& grid = log.Grid();
        EXPECT_EQ(grid.CharWidth(), blank.cx) << points;
        EXPECT_EQ(grid.LineHeight(), blank.cy) << points;
        EXPECT_EQ(grid.Columns(), std::min<int>(kWidth / blank.cx, 255)) << points;
        EXPECT_EQ(grid.Rows(), kHeight / blank.cy) << points;
        RecordProperty("font" + std::to_string(points),
                       std::to_string(blank.cx) + "x" + std::to_string(blank.cy));
    }
    std::wstring face = FontFaceName(log.Font());
    RecordProperty("face", std::string(face.begin(), face.end()));
    // 12 points on a screen of 96 dots an inch are 16 pixels.
    EXPECT_GE(log.Grid().LineHeight(), 12);
}

TEST_F(StatusLogControlTest, InkStandsInTheCellsOfCharactersOnButtonFace) {
    log.AddLine("Erasing");
    log.SetStatus("ok", 4);
    log.AddLine("Version: 2.05 x");
    log.SetStatus("program successfully updated", 0);
    log.AddLine("Waiting for ISP mode");
    for (int line = 1; line <= 3; ++line) ExpectInkWhereTheGridHasCharacters(line);
    // The status word is right-aligned in its four-character column.
    const int columns = log.Grid().Columns();
    EXPECT_EQ(log.Grid().Line(1).substr(columns - 4), "  ok");
    EXPECT_FALSE(CellBlank(1, columns - 1));
    EXPECT_TRUE(CellBlank(1, columns - 3));
    // Below the last line: nothing but button face.
    for (int line = 4; line <= log.Grid().Rows(); ++line)
        for (int column = 0; column < columns; ++column) ASSERT_TRUE(CellBlank(line, column));
    // The ink is the button text colour itself, not only a shade of it.
    const uint32_t ink = test::PixelOf(::GetSysColor(COLOR_BTNTEXT));
    const std::vector<uint32_t> bits = Bits(log);
    EXPECT_GT(std::count(bits.begin(), bits.end(), ink), 0);
}

TEST_F(StatusLogControlTest, ProgressInvertsThePixelsRightOfTheMarkAndStatusRemovesIt) {
    log.AddLine("Erasing");
    log.AddLine("Programming");
    const std::vector<uint32_t> before = Bits(log);
    log.ShowProgress(45, 100, 1);
    const std::vector<uint32_t> inverted = Bits(log);
    // The status text where the percentage stands redraws the whole line:
    // the line's characters without the bar.
    log.SetStatus("45%", 0);
    const std::vector<uint32_t> plain = Bits(log);

    const int lh = log.Grid().LineHeight();
    const int mark = kWidth * 45 / 100;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * kWidth + x;
            const bool onBar = y >= lh && y < 2 * lh && x >= mark;
            ASSERT_EQ(inverted[i], onBar ? ~plain[i] & 0xFFFFFFu : plain[i]) << x << "," << y;
            // Left of the mark: the line as AddLine drew it.
            if (y >= lh && y < 2 * lh && x < mark) {
                ASSERT_EQ(before[i], plain[i]) << x << "," << y;
            }
        }
    }

    // The whole row at 0 %, nothing at 100 %; a percentage that does not
    // grow draws nothing.
    log.AddLine("Verifying");
    const uint32_t left = log.Pixel(0, 2 * lh), right = log.Pixel(kWidth - 1, 2 * lh);
    log.ShowProgress(0, 100, 1);
    EXPECT_EQ(log.Pixel(0, 2 * lh), ~left & 0xFFFFFFu);
    EXPECT_EQ(log.Pixel(kWidth - 1, 2 * lh), ~right & 0xFFFFFFu);
    const std::vector<uint32_t> atZero = Bits(log);
    log.ShowProgress(-5, 100, 1);
    EXPECT_EQ(Bits(log), atZero);
    log.ShowProgress(100, 100, 1);
    EXPECT_EQ(log.Pixel(0, 2 * lh), left);
    EXPECT_EQ(log.Pixel(kWidth - 1, 2 * lh), right);
    ExpectInkWhereTheGridHasCharacters(3);
}

TEST_F(StatusLogControlTest, FullGridPushesTheTopLineOut) {
    const int rows = log.Grid().Rows();
    const int lh = log.Grid().LineHeight();
    ASSERT_GT(rows, 2);
    for (int i = 1; i <= rows; ++i) log.AddLine("line " + std::to_string(i));
    const std::vector<uint32_t> full = Bits(log);
    log.AddLine("line " + std::to_string(rows + 1));
    EXPECT_EQ(log.Grid().LineCount(), rows);
    EXPECT_EQ(log.Grid().Line(1).substr(0, 7), "line 2 ");
    // Every line now stands where the one below it stood.
    const std::vector<uint32_t> pushed = Bits(log);
    const std::size_t rowPixels = static_cast<std::size_t>(lh) * kWidth;
    for (int line = 1; line < rows; ++line) {
        EXPECT_TRUE(std::equal(pushed.begin() + (line - 1) * rowPixels,
                               pushed.begin() + line * rowPixels, full.begin() + line * rowPixels))
            << "line " << line;
    }
    ExpectInkWhereTheGridHasCharacters(rows);
}

TEST_F(StatusLogControlTest, CallsOnAnEmptyLogChangeNothingAndTheTitleFollowsEachChange) {
    std::vector<std::string> titles;
    log.onTitle = [&](bool captionOnly, const std::string& tail) {
        titles.push_back(captionOnly ? "<caption>" : tail);
    };
    const std::vector<uint32_t> empty = Bits(log);
    log.SetStatus("ok", 4);
    log.ShowProgress(1, 2, 1);
    EXPECT_EQ(Bits(log), empty);
    EXPECT_TRUE(titles.empty());
    log.AddLine("Port: COM3");
    log.SetStatus("ok", 4);
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0].substr(0, 5), "Port");
    EXPECT_EQ(titles[1], "<caption>");
    // ClearLog empties the picture too.
    log.ClearLog();
    EXPECT_EQ(Bits(log), empty);
}

// A long step runs inside the Program command without returning to the
// message loop: each change must be on screen when the call returns.
TEST(StatusLogControlScreen, EachChangeIsOnScreenWhenTheCallReturns) {
    // Also under a parent that paints over its children: lines the log drew
    // before the parent's own first paint stay on screen after it.
    for (DWORD clipping : {DWORD{WS_CLIPCHILDREN}, DWORD{0}}) {
        test::ParentWindow parent(clipping);
        StatusLogControl log;
        ASSERT_TRUE(log.Create(parent.Handle(), 8, 52, kWidth, kHeight)) << test::kNoWindowHelp;
        ::ShowWindow(parent.Handle(), SW_SHOWNOACTIVATE);
        log.Reset();
        const std::vector<std::function<void()>> steps = {
            [&] { log.AddLine("Erasing"); },
            [&] { log.SetStatus("ok", 4); },
            [&] { log.AddLine("Programming"); },
            [&] { log.ShowProgress(45, 100, 1); },
            [&] { log.ClearLog(); },
            [&] { log.AddLine("Verifying"); },
        };
        for (std::size_t i = 0; i < steps.size(); ++i) {
            steps[i]();
            EXPECT_FALSE(::GetUpdateRect(log.Handle(), nullptr, FALSE)) << clipping << " " << i;
            EXPECT_EQ(test::OnScreen(log.Handle(), kWidth, kHeight), Bits(log))
                << clipping << " " << i;
        }
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
        EXPECT_EQ(test::OnScreen(log.Handle(), kWidth, kHeight), Bits(log)) << clipping;
    }
}

// A window is disabled while it erases, programs and verifies; the log keeps
// the look of an enabled one, in its bitmap and on screen, also after the
// window is enabled again.
TEST(StatusLogControlLook, TheLogWrittenWhileDisabledHasTheEnabledPixels) {
    const auto write = [](StatusLogControl& log) {
        log.AddLine("Erasing");
        log.SetStatus("ok", 4);
        log.AddLine("Programming");
        log.ShowProgress(45, 100, 1);
    };
    test::ParentWindow enabledWindow, disabledWindow;
    StatusLogControl enabled, disabled;
    ASSERT_TRUE(enabled.Create(enabledWindow.Handle(), 8, 52, kWidth, kHeight));
    ASSERT_TRUE(disabled.Create(disabledWindow.Handle(), 8, 52, kWidth, kHeight));
    enabled.Reset();
    disabled.Reset();
    write(enabled);
    ::EnableWindow(disabledWindow.Handle(), FALSE);
    ::EnableWindow(disabled.Handle(), FALSE);
    write(disabled);
    EXPECT_EQ(Bits(disabled), Bits(enabled));
    const std::vector<uint32_t> shown = test::Painted(enabled.Handle(), kWidth, kHeight);
    EXPECT_EQ(shown, Bits(enabled));
    EXPECT_EQ(test::Painted(disabled.Handle(), kWidth, kHeight), shown);
    ::EnableWindow(disabledWindow.Handle(), TRUE);
    ::EnableWindow(disabled.Handle(), TRUE);
    EXPECT_EQ(test::Painted(disabled.Handle(), kWidth, kHeight), shown);
}

}  // namespace
}  // namespace isp::win32app
