/*
 * Prepares and runs the port dialog for the run, and reads or clears its two option boxes.
 */
#include "app/dialog_port_choice.h"

#include <QCheckBox>
#include <QPushButton>

namespace isp {

bool DialogPortView::Show(bool skipScan) {
    dialog_.setWindowTitle(QStringLiteral("Choose port"));
    dialog_.CBslow->setText(QStringLiteral("&Slow mode"));
    dialog_.CBrst->setText(QStringLiteral("&Restart"));
    dialog_.Bok->setText(QStringLiteral("&Ok"));
    dialog_.Banuluj->setText(QStringLiteral("&Cancel"));
    // Has to come before exec, which returns only when the dialog closes; every way of closing
    // other than accepting gives false.
    dialog_.KwRS->CheckAvail(skipScan);
    return dialog_.exec() == QDialog::Accepted;
}

bool DialogPortView::SlowMode() const {
    return dialog_.CBslow->isChecked();
}

bool DialogPortView::RestartBox() const {
    return dialog_.CBrst->isChecked();
}

void DialogPortView::ClearOptions() {
    dialog_.CBslow->setChecked(false);
    dialog_.CBrst->setChecked(false);
}

}  // namespace isp
