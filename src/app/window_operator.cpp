#include "app/window_operator.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>

#include "platform/clock.h"

namespace isp {

namespace {

// How long a pump without a port waits for a window event.  Each wake-up
// costs about the same CPU time whatever the pump does, so the wait sets the
// idle cost; an event ends it at once, so it adds no latency.
constexpr int kPumpWaitMs = 5;
// The longest single poll of the port between the window's passes.
constexpr uint32_t kPollSliceMs = 10;
// A line with no byte for this long is between exchanges, even at the
// slowest speeds (a byte of 4,800 bit/s takes about 2 ms).
constexpr uint32_t kQuietLineMs = 5;
// A pass put off for this many of its periods is taken even while bytes
// arrive, so that the window never stops answering.
constexpr uint32_t kOverdueFactor = 3;

QString Latin1(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<int>(text.size()));
}

}  // namespace

WindowOperator::WindowOperator(ShellState& state, TispFORM& window, std::FILE* mirror)
    : state_(state), window_(window), mirror_(mirror) {
    pumpTimer_.setSingleShot(true);
    window_.Info1->Grid().onLineFinished = [this](const std::string& line) {
        if (!mirror_) return;
        std::fwrite(line.data(), 1, line.size(), mirror_);
        std::fputc('\n', mirror_);
        std::fflush(mirror_);
    };
}

WindowOperator::~WindowOperator() {
    window_.Info1->Grid().onLineFinished = nullptr;
}

void WindowOperator::FinishLog() {
    window_.Info1->Grid().Finish();
}

void WindowOperator::KwClear() {
    window_.Info1->KwClear();
}
void WindowOperator::KwAdd(const std::string& text) {
    window_.Info1->KwAdd(text);
}
void WindowOperator::KwStatus(const std::string& text, int width) {
    window_.Info1->KwStatus(text, width);
}
void WindowOperator::KwProgress(int32_t position, int32_t total, int32_t minimumStep) {
    window_.Info1->KwProgress(position, total, minimumStep);
}

bool WindowOperator::AskOperator(const std::string& text, bool informationOnly) {
    if (state_.QuitRequested) return false;
    const QString title = window_.windowTitle();
    if (informationOnly) {
        QMessageBox::information(&window_, title, Latin1(text));
        return false;
    }
    return QMessageBox::question(&window_, title, Latin1(text),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

ChoiceAnswer WindowOperator::Choose(const ChoiceRequest& request) {
    ChoiceAnswer answer;
    // Once the application was asked to end, every dialog is cancelled at once.
    if (state_.QuitRequested) return answer;
    ChoiceDialogBase* dialog = address_;
    if (request.dialog == ChoiceDialog::Choice) {
        if (choice_) choice_->STinfo->setText(Latin1(request.info));
        dialog = choice_;
    }
    if (!dialog) return answer;
    dialog->Fill(request);
    answer.ok = dialog->exec() == QDialog::Accepted && !state_.QuitRequested;
    answer.hasSelection = dialog->SelectedNumber(answer.number);
    return answer;
}

void WindowOperator::WindowPass() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    lastWindowPass_ = platform::TickCount();
    windowPassed_ = true;
}

void WindowOperator::LineSent() {
    // The reply is at least the frame's wire time away: a pass that is due
    // costs the exchange nothing now.
    if (windowPassed_ && platform::TickCount() - lastWindowPass_ >= windowPassMs_) WindowPass();
}

void WindowOperator::ProcessMessages(int wakeFd) {
    if (wakeFd < 0) {
        // Nothing to wait for but the window: sleep in its event loop until
        // an event comes or the timer ends the wait.
        pumpTimer_.start(kPumpWaitMs);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        return;
    }
    // Waiting for the port: the window's pending work when its pass is due,
    // then a plain poll of the port until the next pass.  A byte ends the
    // poll at once and costs one call, not a pass through the event loop.
    // A pass that falls due while a reply arrives would hold the reply up by
    // its own length: it waits for the next frame sent (LineSent) or a quiet
    // line, and is taken anyway once it is long overdue.
    const uint32_t now = platform::TickCount();
    uint32_t sincePass = now - lastWindowPass_;
    const bool due = sincePass >= windowPassMs_;
    const bool quiet = now - lastByteReady_ >= kQuietLineMs;
    if (!windowPassed_ || (due && quiet) || sincePass >= kOverdueFactor * windowPassMs_) {
        WindowPass();
        sincePass = 0;
    }
    // The poll is cut into short slices so that a caller watching the clock
    // (a clear of the line for so many ms) does not overrun its time.
    const uint32_t slice = sincePass >= windowPassMs_
                               ? kPollSliceMs
                               : std::min(windowPassMs_ - sincePass, kPollSliceMs);
    if (platform::WaitReadable(wakeFd, static_cast<int>(slice)))
        lastByteReady_ = platform::TickCount();
}

}  // namespace isp
