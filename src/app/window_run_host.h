// The main window and the port dialog as the programming run sees them.
#pragma once

#include "app/app_state.h"
#include "app/main_window.h"
#include "run/run_window.h"
#include "serial/isp_rs.h"

namespace isp {

// Holds references only, so the state, the window and the port dialog must outlive it. Check boxes
// are read at each call and not stored, so a change made by the operator or by PortDialogCancelled
// shows in the next answer.
class WindowRunHost : public RunWindow {
  public:
    WindowRunHost(ShellState& state, TispFORM& window, serial::TISP_RS& portDialog)
        : state_(state), window_(window), portDialog_(portDialog) {}

    void AllDisable(bool stopToo) override { window_.AllDisable(stopToo); }
    // Disabling the window also disables its child widgets, Stop included.
    void DisableWindow() override { window_.setEnabled(false); }
    bool ManualProgramSelect() const override { return window_.CBman->isChecked(); }
    bool DoNotScan() const override { return window_.CBdonotscan->isChecked(); }
    bool SlowMode() const override;
    bool RestartBox() const override;
    bool ChoosePort(bool skipScan) override;
    void PortDialogCancelled() override;
    void SetPortPanel(const std::string& text) override { window_.SetPortPanel(text); }
    void ShowTaskbarWindow() override;
    void QuitApplication() override { window_.QuitApplication(); }

  private:
    // Read by ChoosePort, for the request to end.
    ShellState& state_;
    TispFORM& window_;
    serial::TISP_RS& portDialog_;
};

}  // namespace isp
