// The Qt window's program label during a whole Program command: the pass
// that programs shows its own program while it writes.
#include <gtest/gtest.h>

#include <QEvent>

#include "qt_app/main_window.h"
#include "two_program_run.h"

namespace isp::test {
namespace {

// The label's text each time the window is disabled (erase, program, verify).
class LabelWhileDisabled : public QObject {
  public:
    explicit LabelWhileDisabled(MainWindow& window) : window_(window) {
        window.installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange && !window_.isEnabled())
            texts.push_back(window_.programLabel->text().toStdString());
        return false;
    }
    std::vector<std::string> texts;

  private:
    MainWindow& window_;
};

TEST(QtLabelDuringRun, ThePassThatProgramsShowsItsOwnProgram) {
    ShellState state;
    PackageState package;
    MainWindow window{state, package};
    window.show();
    LabelWhileDisabled seen(window);
    TwoProgramRun r(state, package, window.Rules());
    window.ProgramClicked();
    EXPECT_EQ(state.session.SessionResult, 6);
    ASSERT_EQ(seen.texts.size(), 1u);
    EXPECT_NE(seen.texts[0].find(std::string(" v") + TwoProgramRun::kStationVersion),
              std::string::npos)
        << seen.texts[0];
    EXPECT_EQ(seen.texts[0].find(TwoProgramRun::kPanelVersion), std::string::npos) << seen.texts[0];
}

}  // namespace
}  // namespace isp::test
