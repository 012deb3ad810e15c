#include "qt_app/window_operator.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include "platform/clock.h"
#include "shell/log_mirror.h"
#include "window/message_box_placement.h"

namespace isp {

namespace {

QString Latin1(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<int>(text.size()));
}

// A message box that stands clear of the main window's log.  Its size is
// final only once it lays itself out for showing, so it is placed then,
// before it appears.
class PlacedMessageBox : public QMessageBox {
  public:
    PlacedMessageBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons,
                     const StatusLog& log)
        : QMessageBox(icon, title, text, buttons, log.window()), log_(log) {}

  protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        const QScreen* screen = log_.window()->screen();
        if (!screen) return;
        const QRect area = screen->availableGeometry();
        const QPoint logTopLeft = log_.mapToGlobal(QPoint(0, 0));
        const QRect frame = frameGeometry();
        const PixelPoint place = MessageBoxPlacement(
            PixelRect{area.x(), area.y(), area.width(), area.height()},
            PixelRect{logTopLeft.x(), logTopLeft.y(), log_.width(), log_.height()}, frame.width(),
            frame.height());
        move(place.x, place.y);
    }

  private:
    const StatusLog& log_;
};

}  // namespace

WindowOperator::WindowOperator(ShellState& state, MainWindow& window, std::FILE* mirror)
    : state_(state), window_(window) {
    pumpTimer_.setSingleShot(true);
    window_.statusLog->Grid().onLineFinished = MirrorLogLines(mirror);
}

WindowOperator::~WindowOperator() {
    window_.statusLog->Grid().onLineFinished = nullptr;
}

void WindowOperator::FinishLog() {
    window_.statusLog->Grid().Finish();
}

void WindowOperator::ClearLog() {
    window_.statusLog->ClearLog();
}
void WindowOperator::AddLine(const std::string& text) {
    window_.statusLog->AddLine(text);
}
void WindowOperator::SetStatus(const std::string& text, int width) {
    window_.statusLog->SetStatus(text, width);
}
void WindowOperator::ShowProgress(int32_t position, int32_t total, int32_t minimumStep) {
    window_.statusLog->ShowProgress(position, total, minimumStep);
}

bool WindowOperator::AskOperator(const std::string& text, bool informationOnly) {
    if (state_.QuitRequested) return false;
    const QString title = window_.windowTitle();
    // ESC and the close box count as No at a question, as OK at information.
    if (informationOnly) {
        PlacedMessageBox box(QMessageBox::Information, title, Latin1(text), QMessageBox::Ok,
                             *window_.statusLog);
        box.setEscapeButton(QMessageBox::Ok);
        box.exec();
        return false;
    }
    PlacedMessageBox box(QMessageBox::Question, title, Latin1(text),
                         QMessageBox::Yes | QMessageBox::No, *window_.statusLog);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

ChoiceAnswer WindowOperator::Choose(const ChoiceRequest& request) {
    ChoiceAnswer answer;
    // Once the application was asked to end, every dialog is cancelled at once.
    if (state_.QuitRequested) return answer;
    ChoiceDialogBase* dialog = address_;
    if (request.dialog == ChoiceDialogKind::Choice) {
        if (choice_) choice_->statusBar->setText(Latin1(request.info));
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
    schedule_.PassTaken(platform::TickCount());
}

void WindowOperator::LineSent() {
    if (schedule_.PassDueAfterSend(platform::TickCount())) WindowPass();
}

void WindowOperator::ProcessMessages(int wakeFd) {
    if (wakeFd < 0) {
        // Nothing to wait for but the window: sleep in its event loop until
        // an event comes or the timer ends the wait.
        pumpTimer_.start(WindowPassSchedule::kIdleWaitMs);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        return;
    }
    // Waiting for the port: the window's pending work when its pass is due,
    // then a plain poll of the port until the next pass.  A byte ends the
    // poll at once.
    const WindowPassSchedule::Step step = schedule_.PortWait(platform::TickCount());
    if (step.windowPass) WindowPass();
    if (platform::WaitReadable(wakeFd, static_cast<int>(step.pollMs)))
        schedule_.ByteReady(platform::TickCount());
}

}  // namespace isp
