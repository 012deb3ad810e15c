// The operator interface on the real window: the status log of the main
// window (each finished line also goes to standard output), message boxes,
// the choice dialogs, the message pump and the clock.
#pragma once

#include <QTimer>
#include <cstdio>
#include <memory>

#include "platform/machine_operator.h"
#include "qt_app/choice_dialogs.h"
#include "qt_app/main_window.h"
#include "shell/shell_state.h"
#include "window/window_pass_schedule.h"

namespace isp {

class WindowOperator : public MachineOperator {
  public:
    // `mirror` receives every finished log line (nullptr: none).
    WindowOperator(ShellState& state, MainWindow& window, std::FILE* mirror);
    ~WindowOperator() override;

    void ClearLog() override;
    void AddLine(const std::string& text) override;
    void SetStatus(const std::string& text, int width) override;
    void ShowProgress(int32_t position, int32_t total, int32_t minimumStep) override;
    bool AskOperator(const std::string& text, bool informationOnly) override;
    ChoiceAnswer Choose(const ChoiceRequest& request) override;
    void ProcessMessages(int wakeFd) override;
    void LineSent() override;

    // The dialogs are created after the operator (the port dialog needs it).
    void SetDialogs(ChoiceDialog* choice, CardAddressDialog* address) {
        choice_ = choice;
        address_ = address;
    }

    void SetHeadless(bool headless) { schedule_.SetHeadless(headless); }

    // Writes out the log's current line; called when the program ends.
    void FinishLog();

  private:
    ShellState& state_;
    MainWindow& window_;
    ChoiceDialog* choice_ = nullptr;
    CardAddressDialog* address_ = nullptr;
    // Bounds an idle pump's wait.
    QTimer pumpTimer_;
    WindowPassSchedule schedule_;

    void WindowPass();
};

}  // namespace isp
