/*
 * Lets the programming run show the port dialog and read its option boxes afterwards.
 */
#include "qt_app/dialog_port_choice.h"

#include <QCheckBox>
#include <QPushButton>

namespace isp {

bool DialogPortView::Show(bool skipScan) {
    dialog_.setWindowTitle(QStringLiteral("Choose port"));
    dialog_.slowBox->setText(QStringLiteral("&Slow mode"));
    dialog_.restartBox->setText(QStringLiteral("&Restart"));
    dialog_.okButton->setText(QStringLiteral("&Ok"));
    dialog_.cancelButton->setText(QStringLiteral("&Cancel"));
    // The list is refreshed before exec(), which blocks in its own event loop until the dialog
    // closes; any ending other than acceptance gives false.
    dialog_.portList->CheckAvail(skipScan);
    return dialog_.exec() == QDialog::Accepted;
}

bool DialogPortView::SlowMode() const {
    return dialog_.slowBox->isChecked();
}

bool DialogPortView::RestartBox() const {
    return dialog_.restartBox->isChecked();
}

// Show does not reset the boxes, so without this call ticks carry over to the next showing.
void DialogPortView::ClearOptions() {
    dialog_.slowBox->setChecked(false);
    dialog_.restartBox->setChecked(false);
}

}  // namespace isp
