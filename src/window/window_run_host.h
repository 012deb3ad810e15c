// The main window and the port dialog as the programming run sees them,
// shared by both drawings of the window.  The port dialog is reached
// through PortDialogView.
#pragma once

#include "run/run_window.h"
#include "shell/shell_state.h"
#include "window/main_window_rules.h"

namespace isp {

// The port dialog as the run uses it.
class PortDialogView {
  public:
    virtual ~PortDialogView() = default;
    // Lists the ports (each one tested unless skipScan) and shows the dialog
    // "Choose port" modally; true when it was confirmed.
    virtual bool Show(bool skipScan) = 0;
    virtual bool SlowMode() const = 0;
    virtual bool RestartBox() const = 0;
    // Unticks "&Slow mode" and "&Restart".
    virtual void ClearOptions() = 0;
    // Checks "&none" and forgets the chosen port.
    virtual void ForgetPort() = 0;
};

class WindowRunHost : public RunWindow {
  public:
    WindowRunHost(ShellState& state, MainWindowRules& window, PortDialogView& portDialog)
        : state_(state), window_(window), portDialog_(portDialog) {}

    void AllDisable(bool stopToo) override { window_.AllDisable(stopToo); }
    void DisableWindow() override { window_.DisableWindow(); }
    bool ManualProgramSelect() const override {
        return window_.CheckBoxChecked(WindowCheckBox::ManualProgramSelect);
    }
    bool DoNotScan() const override { return window_.CheckBoxChecked(WindowCheckBox::DoNotScan); }
    bool SlowMode() const override { return portDialog_.SlowMode(); }
    bool RestartBox() const override { return portDialog_.RestartBox(); }
    bool ChoosePort(bool skipScan) override;
    void PortDialogCancelled() override;
    void ShowLoadedProgram() override { window_.ShowProgramInfo(); }
    void SetPortPanel(const std::string& text) override { window_.SetPortPanel(text); }
    void ShowTaskbarWindow() override;
    void QuitApplication() override { window_.QuitApplication(); }

  private:
    ShellState& state_;
    MainWindowRules& window_;
    PortDialogView& portDialog_;
};

}  // namespace isp
