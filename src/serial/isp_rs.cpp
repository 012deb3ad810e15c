/*
 * Builds the modal port dialog in code, with fixed positions from the layout table instead of Qt
 * layouts. The constructor creates the widgets, wires the buttons to accept and reject, and
 * initialises the port list last. Each showing then scrolls to the checked port and gives it the
 * focus.
 */
#include "serial/isp_rs.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include "window/dialog_layouts.h"

namespace isp::serial {

namespace {

void Place(QWidget* widget, const DialogBox& box) {
    widget->setGeometry(box.x, box.y, box.width, box.height);
}

}  // namespace

// All widgets get the dialog as parent, so Qt deletes them with it.
TISP_RS::TISP_RS(Operator& op, QWidget* parent, PortEnvironment env) : QDialog(parent) {
    using Layout = PortDialogLayout;
    setFixedSize(Layout::kClientWidth, Layout::kClientHeight);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    // env is moved into the list and must not be used after this line.
    KwRS = new TKwRS(op, this, std::move(env));
    Place(KwRS, Layout::kPortList);
    CBslow = new QCheckBox(this);
    Place(CBslow, Layout::kSlowMode);
    CBrst = new QCheckBox(this);
    Place(CBrst, Layout::kRestart);
    Bok = new QPushButton(this);
    Place(Bok, Layout::kOk);
    Bok->setDefault(true);
    Banuluj = new QPushButton(this);
    Place(Banuluj, Layout::kCancel);
    connect(Bok, &QPushButton::clicked, this, &QDialog::accept);
    connect(Banuluj, &QPushButton::clicked, this, &QDialog::reject);  // Esc rejects as well

    // Each call links one pair, so the chain must be built from front to back.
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
    // PortCount itself is included: with a count of 3, entries 0 to 3 are visited. Null entries
    // are skipped, and without a checked button the focus stays where it was.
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
