// The progress line of an unattended run on a terminal: one line, rewritten
// in place, with the step the log is on, its percentage where the log shows
// one, the bytes written per second and the time left.  It sits between the
// run and the window's operator and sees every log call go by; it writes to
// a sink of its own (standard error), never into the log.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "shell/forwarding_operator.h"

namespace isp {

// What one showing of the progress line says.
struct ProgressFigures {
    std::string step;             // the log line being worked on
    std::string status;           // its status word; empty: none
    int percent = -1;             // -1: the log shows none
    uint32_t bytesPerSecond = 0;  // 0: not shown
    int64_t secondsLeft = -1;     // -1: not shown
};

// "Programming  43%  1,850 B/s  0:41 left": the parts present, two blanks
// apart, bytes outside printable ASCII as "?", cut to columns - 1 characters
// (columns <= 0: not cut) so the terminal never wraps it.
std::string FormatProgress(const ProgressFigures& figures, int columns);

class TerminalProgress : public ForwardingOperator {
  public:
    // Receives the terminal's bytes: the line and its control sequences.
    using Sink = std::function<void(const std::string&)>;
    // The bytes written so far, for the rate; counted from the step's start.
    using ByteCount = std::function<uint64_t()>;

    // The fewest milliseconds between two showings.
    static constexpr uint32_t kRedrawMs = 100;
    // Rate and time left show once a step has run this long.
    static constexpr uint32_t kSettleMs = 1000;

    explicit TerminalProgress(Operator& inner) : ForwardingOperator(inner) {}

    // Shows the line from now on, columns wide (0: unknown).  Until then, and
    // after Stop, every call just passes through.
    void Start(Sink sink, int columns, ByteCount bytes);
    // Clears the line and stops showing it, so the next line on the terminal
    // starts clean.
    void Stop();
    bool Showing() const { return static_cast<bool>(sink_); }
    // Takes the line off the terminal until the next showing, for a text
    // that goes to the same terminal.
    void Hide() { Clear(); }

    void ClearLog() override;
    void AddLine(const std::string& text) override;
    void SetStatus(const std::string& text, int width) override;
    void ShowProgress(int32_t position, int32_t total, int32_t minimumStep) override;
    // A question or a choice may be asked on the same terminal: it starts on
    // a clean line.
    bool AskOperator(const std::string& text, bool informationOnly) override {
        Clear();
        return inner_.AskOperator(text, informationOnly);
    }
    ChoiceAnswer Choose(const ChoiceRequest& request) override {
        Clear();
        return inner_.Choose(request);
    }
    void ProcessMessages(int wakeFd) override;
    void WaitUntil(int wakeFd, uint32_t deadlineTick) override;

  private:
    // Takes the line off the terminal, so that what the log writes to
    // standard output (often the same terminal) starts on a clean line.
    void Clear();
    // Shows the figures as they are now, unless the last showing is too recent.
    void Update();
    ProgressFigures Figures(uint32_t now) const;

    Sink sink_;
    ByteCount bytes_;
    int columns_ = 0;

    // The current step.
    ProgressFigures step_;
    uint32_t stepStart_ = 0;
    uint64_t stepBytes_ = 0;  // the byte count at the step's start
    double fraction_ = 0;     // of the step done, from the last percentage taken

    std::string shown_;   // on the terminal now; empty: nothing
    bool drawn_ = false;  // a showing has happened (lastDraw_ is valid)
    uint32_t lastDraw_ = 0;
};

}  // namespace isp
