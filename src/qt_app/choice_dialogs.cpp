/*
 * Builds two modal dialogs that let the operator pick one entry from a combo box. The base creates
 * the widgets and the accept and reject paths, and each derived constructor then gives them their
 * positions. Fill has to run before the dialog is shown: it puts the same rows into the combo box
 * and into rows_, and SelectedNumber relies on that shared order to turn the current row into the
 * entry's number.
 */
#include "qt_app/choice_dialogs.h"

#include <QKeyEvent>

#include "qt_app/main_window.h"
#include "window/dialog_layouts.h"

namespace isp {

namespace {

QString Latin1(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<int>(text.size()));
}

void Place(QWidget* widget, const DialogBox& box) {
    widget->setGeometry(box.x, box.y, box.width, box.height);
}

}  // namespace

ChoiceDialogBase::ChoiceDialogBase(QWidget* parent, bool sorted)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      sorted_(sorted) {
    setModal(true);
    setFont(WindowFont(11));
    list_ = new QComboBox(this);
    list_->setEditable(false);
    list_->setMaxVisibleItems(kChoiceVisibleEntries);
    okButton = new QPushButton(this);
    okButton->setDefault(true);
    okButton->setAutoDefault(true);
    Bcancel = new QPushButton(this);
    // With autoDefault on, Cancel would take over Enter as soon as it got the focus; this way
    // Enter stays with OK.
    Bcancel->setAutoDefault(false);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(Bcancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ChoiceDialogBase::Fill(const ChoiceRequest& request) {
    setWindowTitle(Latin1(request.caption));
    okButton->setText(Latin1(request.okCaption));
    Bcancel->setText(Latin1(request.cancelCaption));

    rows_ = ChoiceRows(request, sorted_);
    list_->clear();
    for (const ChoiceEntry& entry : rows_.rows) list_->addItem(Latin1(entry.text), entry.number);
    // QComboBox makes the first item added to an empty list current by itself, so the wanted row
    // is set after the loop; -1 would clear the selection.
    list_->setCurrentIndex(rows_.selectedRow);
}

bool ChoiceDialogBase::SelectedNumber(int& number) const {
    const ChoiceAnswer answer = ChoiceAnswerOf(rows_, true, list_->currentIndex());
    // number keeps the caller's value when nothing is selected.
    if (answer.hasSelection) number = answer.number;
    return answer.hasSelection;
}

void ChoiceDialogBase::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred over the main window.
    if (QWidget* owner = parentWidget()) {
        // The parent's centre is taken in screen coordinates, as move() on a window expects: a
        // centre at x 500 and a dialog 300 wide give left 350.
        QPoint centre = owner->mapToGlobal(owner->rect().center());
        move(centre.x() - width() / 2, centre.y() - height() / 2);
    }
    list_->setFocus();
}

bool ChoiceDialogBase::event(QEvent* event) {
    // The keyboard focus goes to the list whenever the dialog becomes active.
    if (event->type() == QEvent::WindowActivate) list_->setFocus();
    return QDialog::event(event);
}

void ChoiceDialogBase::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Escape takes the same path as a click on Cancel, so both end in reject().
        Bcancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

ChoiceDialog::ChoiceDialog(QWidget* parent) : ChoiceDialogBase(parent, true) {
    const ChoiceDialogLayout& layout = kChoiceLayout;
    setFixedSize(layout.clientWidth, layout.clientHeight);
    statusBar = new QLabel(this);
    Place(statusBar, layout.info);
    statusBar->setWordWrap(true);
    statusBar->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    statusBar->setFont(WindowFont(13));
    // A second name for list_, not another widget.
    CBhardware = list_;
    Place(CBhardware, layout.list);
    Place(okButton, layout.ok);
    Place(Bcancel, layout.cancel);
}

CardAddressDialog::CardAddressDialog(QWidget* parent) : ChoiceDialogBase(parent, false) {
    const ChoiceDialogLayout& layout = kAddressLayout;
    setFixedSize(layout.clientWidth, layout.clientHeight);
    CBadr = list_;
    Place(CBadr, layout.list);
    Place(okButton, layout.ok);
    Place(Bcancel, layout.cancel);
}

}  // namespace isp
