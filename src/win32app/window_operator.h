// The operator interface on the Win32 window: the status log of the main
// window (each finished line also goes to standard output), message boxes,
// the choice dialogs, and the pump that lets the window handle its
// messages while a run waits for the port.
#pragma once

#include <cstdio>

#include "app/app_state.h"
#include "platform/machine_operator.h"
#include "win32app/main_window.h"
#include "window/window_pass_schedule.h"

namespace isp::win32app {

class WindowOperator : public MachineOperator {
  public:
    // `mirror` receives every finished log line (nullptr: none).
    WindowOperator(ShellState& state, MainWindow& window, std::FILE* mirror);
    ~WindowOperator() override;

    void KwClear() override { window_.Log().KwClear(); }
    void KwAdd(const std::string& text) override { window_.Log().KwAdd(text); }
    void KwStatus(const std::string& text, int width) override {
        window_.Log().KwStatus(text, width);
    }
    void KwProgress(int32_t position, int32_t total, int32_t minimumStep) override {
        window_.Log().KwProgress(position, total, minimumStep);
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
    std::FILE* mirror_;
    WindowPassSchedule schedule_;
};

}  // namespace isp::win32app
