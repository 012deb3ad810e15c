// The window of a run with the event stream beside it: every call goes on
// to the front end's window, and each program the run loads is also
// written to the stream with the label text the window shows for it.
#pragma once

#include "package/package_state.h"
#include "run/run_window.h"
#include "shell/eventing_operator.h"

namespace isp {

class EventingWindow final : public RunWindow {
  public:
    EventingWindow(RunWindow& inner, const PackageState& package, EventingOperator& events)
        : inner_(inner), package_(package), events_(events) {}

    void AllDisable(bool stopToo) override { inner_.AllDisable(stopToo); }
    void DisableWindow() override { inner_.DisableWindow(); }
    bool ManualProgramSelect() const override { return inner_.ManualProgramSelect(); }
    bool DoNotScan() const override { return inner_.DoNotScan(); }
    bool SlowMode() const override { return inner_.SlowMode(); }
    bool RestartBox() const override { return inner_.RestartBox(); }
    bool ChoosePort(bool skipScan) override { return inner_.ChoosePort(skipScan); }
    void PortDialogCancelled() override { inner_.PortDialogCancelled(); }
    void ShowLoadedProgram() override {
        inner_.ShowLoadedProgram();
        events_.ProgramLoaded(package_.programLabel);
    }
    void SetPortPanel(const std::string& text) override { inner_.SetPortPanel(text); }
    void ShowTaskbarWindow() override { inner_.ShowTaskbarWindow(); }
    void QuitApplication() override { inner_.QuitApplication(); }

  private:
    RunWindow& inner_;
    const PackageState& package_;
    EventingOperator& events_;
};

}  // namespace isp
