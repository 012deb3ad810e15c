/*
 * Moves the window between idle and busy and carries the Program command from click to finish.
 * AllDisable and AllEnable set the buttons, and the availability recorded in enabled_ then decides
 * what the keys may do and whether the window may close. The session's stop flags are shared with
 * the run: IstopClick raises a request, and both state changes clear the flags. RunProgramCommand
 * calls back into this object through its ProgramCommandHost side.
 */
#include "window/main_window_rules.h"

#include "window/window_layout.h"

namespace isp {

MainWindowRules::MainWindowRules(ShellState& state, PackageState& package, WindowView& view)
    : state_(state), package_(package), view_(view) {}

void MainWindowRules::FormCreate() {
    // SetTitle later builds each title from this stored caption, so it has to be set before the
    // first title change.
    caption_ = layout::kCaption;
    view_.SetTitle(caption_);
    view_.SetCheckBoxText(WindowCheckBox::ManualProgramSelect, layout::kManualText);
    view_.SetCheckBoxText(WindowCheckBox::DoNotScan, layout::kDoNotScanText);
    view_.SetButtonHint(WindowButton::Open, layout::kOpenHint);
    view_.SetButtonHint(WindowButton::Program, layout::kProgramHint);
    view_.SetButtonHint(WindowButton::Stop, layout::kStopHint);
    view_.SetPanel(0, VersionPanelText());
    view_.SetPanel(1, " ");
    const PixelRect frame = view_.WindowFrame();
    const PixelPoint place = WindowPlacement(view_.ScreenArea(), frame.width, frame.height);
    view_.MoveWindow(place.x, place.y);
}

// The record and the drawing change together here, so key handling and the close guard agree with
// what is shown. The button's value indexes enabled_ and must stay below 3.
void MainWindowRules::ShowButton(WindowButton button, bool enabled, const char* iconName) {
    enabled_[static_cast<int>(button)] = enabled;
    view_.ShowButton(button, enabled, iconName);
}

bool MainWindowRules::ButtonEnabled(WindowButton button) const {
    return enabled_[static_cast<int>(button)];
}

// With stopToo false, Stop becomes the one enabled button, which also makes MayClose refuse.
void MainWindowRules::AllDisable(bool stopToo) {
    ShowButton(WindowButton::Program, false, "II_prog");
    ShowButton(WindowButton::Open, false, "II_open");
    if (stopToo) {
        ShowButton(WindowButton::Stop, false, "II_stop");
    } else {
        ShowButton(WindowButton::Stop, true, "IA_stop");
    }
    view_.SetCheckBoxVisible(WindowCheckBox::ManualProgramSelect, false);
    view_.SetCheckBoxVisible(WindowCheckBox::DoNotScan, false);
    view_.ProcessPendingMessages();
    // Cleared after the message processing, so that a stop raised by a message handled there does
    // not carry over into what follows.
    state_.link.AbortFlag = false;
    state_.link.StopRequest = false;
}

void MainWindowRules::AllEnable() {
    ShowButton(WindowButton::Program, true, "IA_prog");
    ShowButton(WindowButton::Stop, false, "II_stop");
    view_.SetCheckBoxVisible(WindowCheckBox::ManualProgramSelect, package_.MultiProgram);
    view_.SetCheckBoxVisible(WindowCheckBox::DoNotScan, true);
    view_.ProcessPendingMessages();
    // Read after the pending messages, and StopRequest is tested before it is cleared below;
    // clearing it earlier would let a stopped run keep its port.
    const int32_t result = state_.session.SessionResult;
    // Only a run that reached ISP mode and was not stopped keeps its port.
    if ((result != 4 && result != 5 && result != 6) || state_.link.StopRequest) {
        if (port_) port_->ForgetPort();
        SetPortPanel(" ");
    }
    state_.link.AbortFlag = false;
    state_.link.StopRequest = false;
}

void MainWindowRules::ProgramClicked() {
    ProgramLoopState loop{state_.session,      package_.ProgramIndex,   state_.run.ChosenProgram,
                          package_.DeviceCode, state_.link.StopRequest, state_.link.WaitBudget};
    // Each pass loads its program afresh; the label shows the one it loaded.
    // The PC stays awake for the whole command, every pass of it.
    commandRunning_ = true;
    view_.HoldSleep(true);
    // The lambda is the body of one pass. Without a run set, a pass merely refreshes the label.
    RunProgramCommand(loop, *this, [this] {
        if (run_) run_();
        ShowProgramInfo();
    });
    // The command's end enabled the window, which gave the session back.
    view_.HoldSleep(false);
    commandRunning_ = false;
}

void MainWindowRules::IstopClick() {
    state_.link.RequestStop();
}

void MainWindowRules::FormKeyPress(int key) {
    // Keys bypass the button controls, so the recorded state is tested here; otherwise Ctrl+P
    // could start a command while Program is disabled.
    if (key == layout::kKeyProgram && ButtonEnabled(WindowButton::Program)) {
        ProgramClicked();
    } else if (key == layout::kKeyStop && ButtonEnabled(WindowButton::Stop)) {
        IstopClick();
    }
}

bool MainWindowRules::PreviewKey(int key) {
    if (!view_.WindowEnabled()) return false;
    if (key != layout::kKeyProgram && key != layout::kKeyStop) return false;
    // The key counts as taken even if its button is disabled and FormKeyPress does nothing, so the
    // controls do not get it either.
    FormKeyPress(key);
    return true;
}

bool MainWindowRules::MayClose() const {
    return view_.WindowEnabled() && !ButtonEnabled(WindowButton::Stop);
}

void MainWindowRules::QuitApplication() {
    state_.QuitRequested = true;
    view_.QuitMessageLoop();
}

void MainWindowRules::DisableWindow() {
    view_.SetWindowEnabled(false);
    // Erasing, programming and verifying: ending the session now would
    // leave the device without firmware.
    view_.HoldShutdown(true);
}

void MainWindowRules::DisableInput() {
    view_.SetWindowEnabled(false);
}

// Ends both DisableWindow and DisableInput. After the latter it releases a shutdown hold that this
// call pair never took.
void MainWindowRules::EnableWindow() {
    view_.SetWindowEnabled(true);
    view_.HoldShutdown(false);
}

void MainWindowRules::SetTitle(bool captionOnly, const std::string& tail) {
    view_.SetTitle(WindowTitle(caption_, captionOnly, tail));
}

void MainWindowRules::SetPortPanel(const std::string& text) {
    view_.SetPanel(1, text);
}

void MainWindowRules::ShowProgramInfo() {
    view_.SetLabel(LabelText(package_.programLabel));
}

void MainWindowRules::PrepareLog() {
    view_.LogInit();
    view_.LogSetFontSize(layout::kLogFontPoints);
    view_.LogClear();
}

void MainWindowRules::HideOpenButton() {
    // AllEnable does not touch Open, so the button stays inactive after a run as well.
    ShowButton(WindowButton::Open, false, "II_open");
    view_.SetButtonVisible(WindowButton::Open, false);
}

void MainWindowRules::ClosePort() {
    // No port choice exists until SetPortChoice is called, and closing is then a no-op.
    if (port_) port_->ClosePort();
}

}  // namespace isp
