// The operator interface on the Win32 window: the status log of the main
// window (each finished line also goes to standard output), message boxes,
// the choice dialogs, and the pump that lets the window handle its
// messages while a run waits for the port.
#pragma once

#include <cstdio>

#include "platform/machine_operator.h"
#include "shell/shell_state.h"
#include "win32_app/main_window.h"
#include "window/window_pass_schedule.h"

namespace isp::win32app {

class WindowOperator : public MachineOperator {
  public:
    // `mirror` receives every finished log line (nullptr: none).
    WindowOperator(ShellState& state, MainWindow& window, std::FILE* mirror);
    ~WindowOperator() override;

    void ClearLog() override { window_.Log().ClearLog(); }
    void AddLine(const std::string& text) override { window_.Log().AddLine(text); }
    void SetStatus(const std::string& text, int width) override {
        window_.Log().SetStatus(text, width);
    }
    void ShowProgress(int32_t position, int32_t total, int32_t minimumStep) override {
        window_.Log().ShowProgress(position, total, minimumStep);
    }
    bool AskOperator(const std::string& text, bool informationOnly) override;
    ChoiceAnswer Choose(const ChoiceRequest& request) override;
    // Sleeps in MsgWaitForMultipleObjects until the port's wait handle is
    // signalled, a message arrives or the schedule's poll time ends; the
    // window's messages are handled when its pass is due or one arrives.
    void ProcessMessages(int wakeFd) override;
    // A wait whose end is known: messages wake it as the port does, so it
    // sleeps in one piece until a byte, a message or the deadline.
    void WaitUntil(int wakeFd, uint32_t deadlineTick) override;
    void LineSent() override;

    // Writes out the log's current line; called when the program ends.
    void FinishLog() { window_.Log().Grid().Finish(); }

  private:
    void WindowPass();

    ShellState& state_;
    MainWindow& window_;
    WindowPassSchedule schedule_;
};

}  // namespace isp::win32app
