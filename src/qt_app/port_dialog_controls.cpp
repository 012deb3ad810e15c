#include "qt_app/port_dialog_controls.h"

#include <QCheckBox>
#include <QPushButton>

namespace isp {

bool QtPortDialogControls::ShowModal(bool skipScan) {
    dialog_.setWindowTitle(QStringLiteral("Choose port"));
    dialog_.slowBox->setText(QStringLiteral("&Slow mode"));
    dialog_.restartBox->setText(QStringLiteral("&Restart"));
    dialog_.okButton->setText(QStringLiteral("&Ok"));
    dialog_.cancelButton->setText(QStringLiteral("&Cancel"));
    dialog_.portList->CheckAvail(skipScan);
    return dialog_.exec() == QDialog::Accepted;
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
