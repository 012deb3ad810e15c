// The program label during a whole Program command: each pass shows the
// program it loaded from its load on, so the pass that programs shows its
// own program, not the one tried before it.
#include <gtest/gtest.h>

#include "scripted_view.h"
#include "two_program_run.h"
#include "window/window_layout.h"

namespace isp::test {
namespace {

// Records every label shown, and the label when the window is disabled for
// erasing, programming and verifying.
class LabelRecordingView : public ScriptedView {
  public:
    void SetLabel(const std::string& text) override {
        labels.push_back(text);
        ScriptedView::SetLabel(text);
    }
    void SetWindowEnabled(bool enabled) override {
        if (!enabled) labelWhileWriting.push_back(label);
        ScriptedView::SetWindowEnabled(enabled);
    }
    std::vector<std::string> labels;
    std::vector<std::string> labelWhileWriting;
};

bool Shows(const std::string& label, const char* version) {
    return label.find(std::string(" v") + version) != std::string::npos;
}

TEST(LabelDuringRun, ThePassThatProgramsShowsItsOwnProgram) {
    ShellState state;
    PackageState package;
    LabelRecordingView view;
    MainWindowRules rules{state, package, view};
    rules.FormCreate();
    TwoProgramRun r(state, package, rules);
    rules.ProgramClicked();
    EXPECT_EQ(state.session.SessionResult, 6);
    EXPECT_EQ(package.ProgramIndex, 2);
    ASSERT_EQ(view.labelWhileWriting.size(), 1u);
    EXPECT_TRUE(Shows(view.labelWhileWriting[0], TwoProgramRun::kStationVersion))
        << view.labelWhileWriting[0];
    EXPECT_EQ(view.labelWhileWriting[0], LabelText(package.programLabel));
    // Pass 1 showed the panel's program from its load on.
    ASSERT_FALSE(view.labels.empty());
    EXPECT_TRUE(Shows(view.labels.front(), TwoProgramRun::kPanelVersion)) << view.labels.front();
}

}  // namespace
}  // namespace isp::test
