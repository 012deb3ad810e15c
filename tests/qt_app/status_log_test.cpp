#include "qt_app/status_log.h"

#include <gtest/gtest.h>

#include "qt_app/image_button.h"

namespace isp {
namespace {

// The log as the main window holds it: 640 x 208 pixels, 10-point type.
class StatusLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        log.resize(640, 208);
        log.Reset();
        log.SetFontSize(10);
        log.ClearLog();
    }
    StatusLog log;
};

TEST_F(StatusLogTest, GridFollowsTheFontMetrics) {
    const StatusGrid& grid = log.Grid();
    ASSERT_GT(grid.CharWidth(), 0);
    EXPECT_EQ(grid.Columns(), std::min(640 / grid.CharWidth(), 255));
    EXPECT_EQ(grid.Rows(), 208 / grid.LineHeight());
    EXPECT_EQ(log.Bitmap().size(), QSize(640, 208));
}

TEST_F(StatusLogTest, ProgressInvertsThePixelsRightOfTheMarkAndStatusRemovesIt) {
    log.AddLine("Erasing");
    log.AddLine("Programming");
    const QImage before = log.Bitmap().copy();
    log.ShowProgress(45, 100, 1);
    const QImage inverted = log.Bitmap().copy();
    // The status text where the percentage stands redraws the whole line,
    // which leaves exactly the line's characters without the bar.
    log.SetStatus("45%", 0);
    const QImage plain = log.Bitmap().copy();

    const int lh = log.Grid().LineHeight();
    const int mark = 640 * 45 / 100;
    int differing = 0;
    for (int y = 0; y < 208; ++y) {
        for (int x = 0; x < 640; ++x) {
            const QRgb p = inverted.pixel(x, y) & 0xFFFFFF;
            const QRgb q = plain.pixel(x, y) & 0xFFFFFF;
            if (y >= lh && y < 2 * lh && x >= mark) {
                ASSERT_EQ(p, ~q & 0xFFFFFF) << x << "," << y;
            } else {
                ASSERT_EQ(p, q) << x << "," << y;
            }
            if (y >= lh && y < 2 * lh && x < mark && before.pixel(x, y) != plain.pixel(x, y))
                ++differing;
        }
    }
    EXPECT_EQ(differing, 0);  // left of the mark: the line as it was drawn

    // Nothing is inverted at 100 %, the whole row at 0 %.
    log.AddLine("Verifying");
    const QImage row = log.Bitmap().copy(0, 2 * lh, 640, lh);
    log.ShowProgress(0, 100, 1);
    EXPECT_EQ(log.Bitmap().pixel(0, 2 * lh) & 0xFFFFFF, ~row.pixel(0, 0) & 0xFFFFFF);
    log.ShowProgress(100, 100, 1);
    EXPECT_EQ(log.Bitmap().pixel(639, 2 * lh), log.Bitmap().pixel(639, 3 * lh));
}

// A window is disabled while it erases, programs and verifies; the log keeps
// one look in every state: text, status word and the inverted bar are drawn
// with the colours of an enabled log, and the bitmap stays as drawn after the
// window is enabled again.
TEST(StatusLogLook, TheLogWrittenWhileDisabledHasTheEnabledPixels) {
    const auto write = [](StatusLog& log) {
        log.AddLine("Erasing");
        log.SetStatus("ok", 4);
        log.AddLine("Programming");
        log.ShowProgress(45, 100, 1);
    };
    QWidget enabledWindow, disabledWindow;
    StatusLog enabled(&enabledWindow), disabled(&disabledWindow);
    for (StatusLog* log : {&enabled, &disabled}) {
        log->resize(640, 208);
        log->Reset();
        log->SetFontSize(10);
    }
    enabled.ClearLog();
    write(enabled);
    disabledWindow.setEnabled(false);
    ASSERT_FALSE(disabled.isEnabled());
    disabled.ClearLog();
    write(disabled);
    EXPECT_EQ(disabled.Bitmap(), enabled.Bitmap());
    // What the screen shows, not only the bitmap behind it.
    EXPECT_EQ(disabled.grab().toImage(), enabled.grab().toImage());

    disabledWindow.setEnabled(true);
    EXPECT_EQ(disabled.Bitmap(), enabled.Bitmap());
    EXPECT_EQ(disabled.grab().toImage(), enabled.grab().toImage());
    // The ink is the enabled button text, not the disabled one.
    const QColor ink = enabled.palette().color(QPalette::Active, QPalette::ButtonText);
    int inked = 0;
    for (int y = 0; y < enabled.Grid().LineHeight(); ++y)
        for (int x = 0; x < 640; ++x) inked += QColor(disabled.Bitmap().pixel(x, y)) == ink;
    EXPECT_GT(inked, 0);
}

TEST_F(StatusLogTest, TitleFollowsEveryChangeAndEmptyLogCallsDoNothing) {
    std::vector<std::string> titles;
    log.onTitle = [&](bool captionOnly, const std::string& tail) {
        titles.push_back(captionOnly ? "<caption>" : tail);
    };
    log.SetStatus("ok", 4);
    log.ShowProgress(1, 2, 1);
    EXPECT_TRUE(titles.empty());
    log.AddLine("Port: COM3");
    log.SetStatus("ok", 4);
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0], "Port");
    EXPECT_EQ(titles[1], "<caption>");
}

TEST(ImageButton, StateAndPictureAreSetIndependently) {
    ImageButton button;
    EXPECT_TRUE(button.ShowDisabled("IA_stop"));
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(button.PictureName(), "IA_stop");
    EXPECT_EQ(button.Picture().size(), QSize(31, 31));
    // Names are found without regard to case.
    EXPECT_TRUE(button.ShowEnabled("ii_PROG"));
    EXPECT_TRUE(button.isEnabled());
    // A missing picture still sets the state and keeps the old picture.
    EXPECT_FALSE(button.ShowDisabled("IA_nothing"));
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(button.PictureName(), "ii_PROG");
}

}  // namespace
}  // namespace isp
