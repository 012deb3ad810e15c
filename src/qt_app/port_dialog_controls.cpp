#include "qt_app/port_dialog_controls.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

namespace isp {

namespace {

// From just before the dialog shows until it closes, a key that the window
// system still sends to another window of the program (the main window,
// until the dialog has the keyboard focus) goes to the dialog; Qt would drop
// it there once the dialog is modal.
class KeysToDialog : public QObject {
  public:
    explicit KeysToDialog(QWidget& dialog) : dialog_(dialog) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~KeysToDialog() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWindowType() ||
            watched == dialog_.windowHandle())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        QWidget* target = dialog_.focusWidget() ? dialog_.focusWidget() : &dialog_;
        QCoreApplication::postEvent(
            target, new QKeyEvent(QEvent::KeyPress, key->key(), key->modifiers(), key->text()));
        return true;
    }

  private:
    QWidget& dialog_;
};

}  // namespace

bool QtPortDialogControls::ShowModal(bool skipScan) {
    dialog_.setWindowTitle(QStringLiteral("Choose port"));
    dialog_.slowBox->setText(QStringLiteral("&Slow mode"));
    dialog_.restartBox->setText(QStringLiteral("&Restart"));
    dialog_.okButton->setText(QStringLiteral("&Ok"));
    dialog_.cancelButton->setText(QStringLiteral("&Cancel"));
    // Keys typed since Ctrl+P reach the main window until the dialog shows;
    // those still waiting are taken in first, then all go to the dialog.
    if (typedAhead_) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        dialog_.TypedAhead(typedAhead_());
    }
    KeysToDialog keysToDialog(dialog_);
    if (skipScan) {
        dialog_.portList->CheckAvail(true);
        return dialog_.exec() == QDialog::Accepted;
    }
    // The dialog shows at once; the ports are tried one by one behind it,
    // each marked until its turn came.
    dialog_.portList->BeginScan();
    QTimer scan;
    scan.setInterval(0);
    QObject::connect(&scan, &QTimer::timeout, [this, &scan] {
        if (!dialog_.portList->TryNextPort()) scan.stop();
    });
    scan.start();
    const bool confirmed = dialog_.exec() == QDialog::Accepted;
    scan.stop();
    dialog_.portList->EndScan();
    return confirmed;
}

bool QtPortDialogControls::SlowMode() const {
    return dialog_.slowBox->isChecked();
}

bool QtPortDialogControls::RestartBox() const {
    return dialog_.restartBox->isChecked();
}

void QtPortDialogControls::UntickOptions() {
    dialog_.slowBox->setChecked(false);
    dialog_.restartBox->setChecked(false);
}

}  // namespace isp
