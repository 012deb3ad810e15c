// The operator interface on the real window: the status log of the main
// window (each finished line also goes to standard output), message boxes,
// the choice dialogs, the message pump and the clock.
#pragma once

#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/app_state.h"
#include "app/choice_dialogs.h"
#include "app/main_window.h"
#include "platform/machine_operator.h"

namespace isp {

class WindowOperator : public MachineOperator {
  public:
    // `mirror` receives every finished log line (nullptr: none).
    WindowOperator(ShellState& state, TispFORM& window, std::FILE* mirror);
    ~WindowOperator() override;

    void KwClear() override;
    void KwAdd(const std::string& text) override;
    void KwStatus(const std::string& text, int width) override;
    void KwProgress(int32_t position, int32_t total, int32_t minimumStep) override;
    bool AskOperator(const std::string& text, bool informationOnly) override;
    ChoiceAnswer Choose(const ChoiceRequest& request) override;
    void ProcessMessages(int wakeFd) override;
    void LineSent() override;

    // The dialogs are created after the operator (the port dialog needs it).
    void SetDialogs(TISP_CH* choice, TISP_ADR* address) {
        choice_ = choice;
        address_ = address;
    }

    void SetHeadless(bool headless) { windowPassMs_ = headless ? 50 : 10; }

    // Writes out the log's current line; called when the program ends.
    void FinishLog();

  private:
    ShellState& state_;
    TispFORM& window_;
    TISP_CH* choice_ = nullptr;
    TISP_ADR* address_ = nullptr;
    std::FILE* mirror_;
    // Bounds an idle pump's wait.
    QTimer pumpTimer_;
    // How often a pump that waits for the port gives the window a pass.  In
    // between it only polls the port: a byte then costs one call instead of
    // a pass through the event loop, and the window still answers a click or
    // shows a change within this time.  Without a screen only the request
    // to end and the repaints nobody sees need a pass: it comes less often.
    uint32_t windowPassMs_ = 10;
    // When the window last had a pass of its own (operator clock, ms).
    uint32_t lastWindowPass_ = 0;
    bool windowPassed_ = false;
    // When the port last had a byte ready (operator clock, ms).  A pass that
    // falls due while bytes arrive waits for the next frame sent or for a
    // quiet line, so that it does not hold up the reading of a reply.
    uint32_t lastByteReady_ = 0;

    void WindowPass();
};

}  // namespace isp
