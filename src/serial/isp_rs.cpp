#include "serial/isp_rs.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

namespace isp::serial {

TISP_RS::TISP_RS(Operator& op, QWidget* parent, PortEnvironment env) : QDialog(parent) {
    setFixedSize(272, 142);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    KwRS = new TKwRS(op, this, std::move(env));
    KwRS->setGeometry(14, 8, 98, 124);
    CBslow = new QCheckBox(this);
    CBslow->setGeometry(128, 16, 137, 17);
    CBrst = new QCheckBox(this);
    CBrst->setGeometry(128, 33, 137, 17);
    Bok = new QPushButton(this);
    Bok->setGeometry(152, 77, 72, 25);
    Bok->setDefault(true);
    Banuluj = new QPushButton(this);
    Banuluj->setGeometry(136, 107, 104, 25);
    connect(Bok, &QPushButton::clicked, this, &QDialog::accept);
    connect(Banuluj, &QPushButton::clicked, this, &QDialog::reject);  // Esc rejects as well

    setTabOrder(KwRS, CBslow);
    setTabOrder(CBslow, CBrst);
    setTabOrder(CBrst, Bok);
    setTabOrder(Bok, Banuluj);

    // The run sets these texts before every showing; the same ones here.
    setWindowTitle(QStringLiteral("Choose port"));
    CBslow->setText(QStringLiteral("&Slow mode"));
    CBrst->setText(QStringLiteral("&Restart"));
    Bok->setText(QStringLiteral("&Ok"));
    Banuluj->setText(QStringLiteral("&Cancel"));

    FormCreate();
}

void TISP_RS::FormCreate() {
    KwRS->KwInit();
}

void TISP_RS::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    RS_start();
}

void TISP_RS::RS_start() {
    for (int i = 0; i <= KwRS->Port().PortCount; ++i) {
        QRadioButton* button = KwRS->PortButtons[i];
        if (button && button->isChecked()) {
            KwRS->ensureWidgetVisible(button);
            button->setFocus();
            return;
        }
    }
}

}  // namespace isp::serial
