/*
 * Answers the run's questions from the port dialog's check boxes, shows that dialog for a choice
 * of port, and resets the choices when it is cancelled.
 */
#include "app/window_run_host.h"

#include <QCheckBox>
#include <QPushButton>

#include "app/desktop_shell.h"

namespace isp {

bool WindowRunHost::SlowMode() const {
    return portDialog_.CBslow->isChecked();
}

bool WindowRunHost::RestartBox() const {
    return portDialog_.CBrst->isChecked();
}

bool WindowRunHost::ChoosePort(bool skipScan) {
    portDialog_.setWindowTitle(QStringLiteral("Choose port"));
    portDialog_.CBslow->setText(QStringLiteral("&Slow mode"));
    portDialog_.CBrst->setText(QStringLiteral("&Restart"));
    portDialog_.Bok->setText(QStringLiteral("&Ok"));
    portDialog_.Banuluj->setText(QStringLiteral("&Cancel"));
    portDialog_.KwRS->CheckAvail(skipScan);
    // Once the application was asked to end, a dialog counts as cancelled.
    if (state_.QuitRequested) return false;
    // The second test makes a request to end that arrives while the dialog is open win over Ok.
    return portDialog_.exec() == QDialog::Accepted && !state_.QuitRequested;
}

// Also clears the main window's CBman, but leaves CBdonotscan as the operator set it.
void WindowRunHost::PortDialogCancelled() {
    portDialog_.CBslow->setChecked(false);
    portDialog_.CBrst->setChecked(false);
    window_.CBman->setChecked(false);
    portDialog_.KwRS->ForgetPort();
}

void WindowRunHost::ShowTaskbarWindow() {
    ShowTaskbarEntryAndRaise(&window_);
}

}  // namespace isp
