// The main window's behaviour, shared by its drawings: the idle and busy
// states and what each control shows in them, the Program and Stop
// commands, the keys the window sees before its controls, the close guard,
// the title that follows the log, the label and the status bar texts.  It
// knows the window only through WindowView.
#pragma once

#include <string>

#include "package/package_state.h"
#include "shell/port_choice.h"
#include "shell/program_command.h"
#include "shell/shell_state.h"
#include "window/window_view.h"

namespace isp {

class MainWindowRules : private ProgramCommandHost {
  public:
    MainWindowRules(ShellState& state, PackageState& package, WindowView& view);

    void SetProgrammingRun(ProgrammingRun run) { run_ = std::move(run); }
    // The chosen port; the port dialog is created after the window.
    void SetPortChoice(PortChoice* port) { port_ = port; }

    // Captions, hints, status bar text and placement, once after creation.
    void FormCreate();

    void AllDisable(bool stopToo);
    void AllEnable() override;
    void ProgramClicked();
    void IstopClick();
    // 16 (Ctrl+P) runs Program and 27 (ESC) Stop, each only while its button
    // is enabled; every other key does nothing.
    void FormKeyPress(int key);
    // A key as the window sees it before its controls: true when the window
    // took it (Ctrl+P or ESC while the window takes input).
    bool PreviewKey(int key);
    // The close guard: a run that can still be stopped must be stopped
    // first, and a disabled window (an unattended run, programming) takes no
    // input at all, so a close request is refused then too.
    bool MayClose() const;
    // Asks the application to end; the message loop ends once control is back.
    void QuitApplication() override;
    // The whole window takes no input while the device is erased, programmed
    // and verified, and the session may not end until it is enabled again.
    void DisableWindow();
    // No input for a whole unattended run; the session may end meanwhile.
    void DisableInput();

    bool ButtonEnabled(WindowButton button) const;
    // A Program command is between its start and its end.
    bool CommandRunning() const { return commandRunning_; }
    bool CheckBoxChecked(WindowCheckBox box) const { return view_.CheckBoxChecked(box); }
    void SetCheckBoxChecked(WindowCheckBox box, bool checked) {
        view_.SetCheckBoxChecked(box, checked);
    }

    // The window's own caption; the title is this caption, or it followed by
    // " - " and the text the log's last change implies.
    const std::string& Caption() const { return caption_; }
    void SetTitle(bool captionOnly, const std::string& tail);
    void SetPortPanel(const std::string& text);
    // Shows the package state's label text in the program label.
    void ShowProgramInfo();

    // The status log as the start-up prepares it: its font, then empty.
    void PrepareLog();
    void ShowWindow() { view_.ShowWindow(); }
    // The Open button has no command: inactive and hidden from start-up on.
    void HideOpenButton();
    // Shows the task-bar entry again and brings the window to the front.
    void RaiseWindow() { view_.ShowTaskbarEntryAndRaise(); }

  private:
    void ShowButton(WindowButton button, bool enabled, const char* iconName);

    // The Program command's view of the window.
    void HideTaskbarEntry() override { view_.HideTaskbarEntry(); }
    void ClosePort() override;
    void SetStatus(const std::string& text, int width) override { view_.LogStatus(text, width); }
    void EnableWindow() override;
    void ShowTaskbarEntryAndRaise() override { view_.ShowTaskbarEntryAndRaise(); }

    ShellState& state_;
    PackageState& package_;
    WindowView& view_;
    PortChoice* port_ = nullptr;
    ProgrammingRun run_;
    std::string caption_;
    // The one record of whether each button's command is available.
    bool enabled_[3] = {false, false, false};
    bool commandRunning_ = false;
};

}  // namespace isp
