// The operator interface on a terminal: the status log kept as the window
// keeps it, each finished line written to standard output; questions and
// choices asked on the console; and the stop keys turned into the Stop
// command wherever the window would offer Stop, and in unattended runs too.
// While the device is being erased, programmed or verified the first stop
// key only warns; the second abandons the write and the port.
#pragma once

#include <cstdio>

#include "console_app/abandonable_line.h"
#include "platform/console.h"
#include "platform/machine_operator.h"
#include "protocol/link_state.h"
#include "shell/status_grid.h"
#include "shell/terminal_progress.h"

namespace isp::cli {

// Where a run is, as the stop keys see it.
struct RunPhaseFlags {
    bool busy = false;     // a run is under way (between AllDisable and AllEnable)
    bool writing = false;  // erasing, programming, verifying: the window takes no input
};

class TerminalOperator : public MachineOperator {
  public:
    // The log's geometry: the window's 640 x 208 pixel log in 8 x 16 cells.
    static constexpr int kColumns = 80;
    static constexpr int kRows = 13;
    // Longest sleep of one pump call without a port to wait on.
    static constexpr int kPumpSleepMs = 5;

    // mirror receives every finished log line (nullptr: none).
    TerminalOperator(Console& console, std::FILE* mirror, LinkState& link, RunPhaseFlags& phase);
    ~TerminalOperator() override;

    // The line a second stop key abandons (the port needs the operator first).
    void SetLine(AbandonableLine* line) { line_ = line; }
    // The progress line on the same terminal, taken off before a text is shown.
    void SetProgress(TerminalProgress* progress) { progress_ = progress; }
    // Writes out the log's current line; called when the program ends.
    void FinishLog() { grid_.Finish(); }
    // The stop keys that came so far, acted upon.
    void TakeStopKeys();
    // A question or list was answered: a stop key that came at it answered
    // it, and one that came before it is overtaken by the answer.
    void PromptAnswered();
    // The write was abandoned by a second stop key.
    bool Abandoned() const { return line_ && line_->Abandoned(); }
    // Shows text on the terminal, off the progress line.
    void Say(const std::string& text);

    void ClearLog() override;
    void AddLine(const std::string& text) override;
    void SetStatus(const std::string& text, int width) override;
    void ShowProgress(int32_t position, int32_t total, int32_t minimumStep) override;
    bool AskOperator(const std::string& text, bool informationOnly) override;
    ChoiceAnswer Choose(const ChoiceRequest& request) override;
    void ProcessMessages(int wakeFd) override;
    // One sleep until input, a stop key or the deadline.
    void WaitUntil(int wakeFd, uint32_t deadlineTick) override;

    // What the first stop key during a write says, and what the second one does.
    static constexpr const char* kWriteWarning =
        "The device is being written: stopping now leaves it half-written and "
        "unusable until it is programmed again.  Press Ctrl+C again to abandon it.";
    static constexpr const char* kAbandoned =
        "Abandoned: the port is closed and the device is left half-written.  "
        "Run the update again to program it.";
    // The system ending the process during a write abandons it at once.
    static constexpr const char* kAbandonedAtEnd =
        "Windows is ending this program (console closed, log-off or shut-down): "
        "the write is abandoned, the port is closed and the device is left "
        "half-written.  Run the update again to program it.";

  private:
    // A stop key, or the system ending the process (ending).
    void OnStopKey(bool ending);

    Console& console_;
    LinkState& link_;
    AbandonableLine* line_ = nullptr;
    RunPhaseFlags& phase_;
    TerminalProgress* progress_ = nullptr;
    StatusGrid grid_;
    // A stop key outside a run: the Stop command of the run that follows.
    bool stopPending_ = false;
    bool warned_ = false;  // the warning of this write was given
};

}  // namespace isp::cli
