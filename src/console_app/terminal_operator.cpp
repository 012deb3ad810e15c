#include "console_app/terminal_operator.h"

#include "console_app/prompts.h"
#include "platform/clock.h"
#include "shell/log_mirror.h"
#include "shell/unattended_operator.h"

namespace isp::cli {

TerminalOperator::TerminalOperator(Console& console, std::FILE* mirror, LinkState& link,
                                   RunPhaseFlags& phase)
    : console_(console), link_(link), phase_(phase) {
    grid_.onLineFinished = MirrorLogLines(mirror);
    grid_.Clear(kColumns * 8, kRows * 16, 8, 16);
}

TerminalOperator::~TerminalOperator() {
    grid_.onLineFinished = nullptr;
}

void TerminalOperator::Say(const std::string& text) {
    if (progress_) progress_->Hide();
    console_.Say(text);
}

void TerminalOperator::ClearLog() {
    grid_.Clear(kColumns * 8, kRows * 16, 8, 16);
}
void TerminalOperator::AddLine(const std::string& text) {
    grid_.Add(text);
}
void TerminalOperator::SetStatus(const std::string& text, int width) {
    grid_.Status(text, width);
}
void TerminalOperator::ShowProgress(int32_t position, int32_t total, int32_t minimumStep) {
    grid_.Progress(position, total, minimumStep);
}

bool TerminalOperator::AskOperator(const std::string& text, bool informationOnly) {
    // After an abandoned write nobody is asked: the run just ends.
    if (Abandoned() || !console_.Interactive()) {
        AddLine(OneLine(text));
        if (!informationOnly) SetStatus(Abandoned() ? "No (abandoned)" : "No (no terminal)", 0);
        return false;
    }
    // The log's current line (the versions before "Continue ?") is what the
    // question is about: it goes out before the question.
    grid_.Finish();
    if (progress_) progress_->Hide();
    if (informationOnly) {
        ShowInformation(console_, text);
        PromptAnswered();
        return false;
    }
    const bool yes = AskYesNo(console_, OneLine(text));
    PromptAnswered();
    return yes;
}

ChoiceAnswer TerminalOperator::Choose(const ChoiceRequest& request) {
    if (Abandoned() || !console_.Interactive()) {
        AddLine(WithoutAccelerators(request.caption));
        SetStatus(Abandoned() ? "cancelled (abandoned)" : "cancelled (no terminal)", 0);
        return ChoiceAnswer{};
    }
    grid_.Finish();
    if (progress_) progress_->Hide();
    ChoiceAnswer answer = ChooseFromList(console_, request);
    PromptAnswered();
    return answer;
}

void TerminalOperator::OnStopKey(bool ending) {
    if (Abandoned()) return;
    if (!phase_.writing) {
        warned_ = false;
        if (phase_.busy) {
            link_.RequestStop();
        } else {
            stopPending_ = true;
        }
        return;
    }
    // The system waits a few seconds only: no warning first.
    if (!warned_ && !ending) {
        warned_ = true;
        Say(kWriteWarning);
        return;
    }
    if (line_) line_->Abandon();
    link_.RequestStop();
    Say(ending ? kAbandonedAtEnd : kAbandoned);
}

void TerminalOperator::TakeStopKeys() {
    // The system's requests to end are among the stops; they are taken first.
    int ending = console_.TakeEndRequests();
    for (int n = console_.TakeStopSignals(); n > 0; --n) OnStopKey(ending-- > 0);
    // A stop key that came before the run: the run's first wait ends on it.
    if (stopPending_ && phase_.busy && !phase_.writing) {
        stopPending_ = false;
        link_.RequestStop();
    }
}

void TerminalOperator::PromptAnswered() {
    console_.TakeEndRequests();
    console_.TakeStopSignals();
    stopPending_ = false;
}

void TerminalOperator::ProcessMessages(int wakeFd) {
    TakeStopKeys();
    // A stop key ends the sleep early; the call acts on it before returning.
    console_.WaitInput(wakeFd, kPumpSleepMs);
    TakeStopKeys();
}

void TerminalOperator::WaitUntil(int wakeFd, uint32_t deadlineTick) {
    const bool stopping = link_.AbortFlag;
    TakeStopKeys();
    // A stop just acted upon ends the wait: the caller looks at the flags
    // next.  A run that was stopping already still sleeps, so a wait that
    // does not look at the flags (a clear of the line) does not spin.
    if (stopping || !link_.AbortFlag)
        console_.WaitInput(wakeFd, MsUntil(deadlineTick, TickCount()));
    TakeStopKeys();
}

}  // namespace isp::cli
