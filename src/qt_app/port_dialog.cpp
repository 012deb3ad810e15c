/*
 * Lays out the port dialog at fixed pixel positions and steers keyboard input inside it. The
 * constructor creates the widgets and then fills the port list, so the radio buttons exist before
 * the first showing. Each showing focuses the checked port button and then posts the stored early
 * keys to it. Key presses that reach the dialog itself are tried as port picks before QDialog gets
 * them.
 */
#include "qt_app/port_dialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QRadioButton>

#include "window/dialog_layouts.h"

namespace isp {

namespace {

void Place(QWidget* widget, const DialogBox& box) {
    widget->setGeometry(box.x, box.y, box.width, box.height);
}

}  // namespace

PortDialog::PortDialog(Operator& op, QWidget* parent, serial::PortEnvironment env)
    : QDialog(parent) {
    using Layout = PortDialogLayout;
    setFixedSize(Layout::kClientWidth, Layout::kClientHeight);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    portList = new PortList(op, this, std::move(env));
    Place(portList, Layout::kPortList);
    slowBox = new QCheckBox(this);
    Place(slowBox, Layout::kSlowMode);
    restartBox = new QCheckBox(this);
    Place(restartBox, Layout::kRestart);
    okButton = new QPushButton(this);
    Place(okButton, Layout::kOk);
    okButton->setDefault(true);
    cancelButton = new QPushButton(this);
    Place(cancelButton, Layout::kCancel);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);  // Esc rejects as well

    setTabOrder(portList, slowBox);
    setTabOrder(slowBox, restartBox);
    setTabOrder(restartBox, okButton);
    setTabOrder(okButton, cancelButton);

    // The run sets these texts before every showing; the same ones here.
    setWindowTitle(QStringLiteral("Choose port"));
    slowBox->setText(QStringLiteral("&Slow mode"));
    restartBox->setText(QStringLiteral("&Restart"));
    okButton->setText(QStringLiteral("&Ok"));
    cancelButton->setText(QStringLiteral("&Cancel"));

    FormCreate();
}

void PortDialog::FormCreate() {
    portList->ListPorts();
}

void PortDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Must come before the loop: the stored keys are posted to whichever widget has the focus.
    FocusCheckedPort();
    // In the order typed, after the showing is done and before what comes next.
    for (std::unique_ptr<QKeyEvent>& key : typedAhead_)
        QCoreApplication::postEvent(focusWidget() ? focusWidget() : this, key.release());
    // Qt's event queue took ownership of each released event, so only null pointers are left to
    // drop; a later showing must not post them.
    typedAhead_.clear();
}

void PortDialog::keyPressEvent(QKeyEvent* event) {
    // Keypad digits carry KeypadModifier; masking it lets them count as plain keys, while Shift,
    // Ctrl or Alt still rule a key out.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const QString text = event->text();
    const QWidget* focus = focusWidget();
    const bool inTextField = focus && focus->inherits("QLineEdit");
    // PickByKey stands last because it acts on the list, so it runs only for a single ASCII letter
    // or digit typed outside a text field. When it returns false, the key goes on to QDialog.
    if (mods == Qt::NoModifier && !inTextField && text.size() == 1 && text.at(0).unicode() < 128 &&
        text.at(0).isLetterOrNumber() && portList->PickByKey(text.at(0).toLatin1())) {
        return;
    }
    QDialog::keyPressEvent(event);
}

void PortDialog::FocusCheckedPort() {
    // The model's entry index is also the button index, so ListPorts must have run before this.
    QRadioButton* button = portList->PortButtons[portList->Model().Checked()];
    portList->ensureWidgetVisible(button);
    button->setFocus();
}

}  // namespace isp
