/*
 * Shows modal dialogs with a drop-down list and hands back the number stored with the chosen
 * entry. The base class creates the list and both buttons and holds all the behaviour, while the
 * two derived dialogs only fix the layout and say whether the list is sorted. Fill supplies the
 * captions and entries, so it has to run before the dialog is shown, and SelectedNumber reads the
 * choice afterwards.
 */
#include "app/choice_dialogs.h"

#include <QKeyEvent>
#include <algorithm>
#include <vector>

#include "app/main_window.h"

namespace isp {

namespace {

QString Latin1(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<int>(text.size()));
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
    list_->setMaxVisibleItems(12);
    Bok = new QPushButton(this);
    Bok->setDefault(true);
    Bok->setAutoDefault(true);
    Bcancel = new QPushButton(this);
    Bcancel->setAutoDefault(false);
    connect(Bok, &QPushButton::clicked, this, &QDialog::accept);
    connect(Bcancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ChoiceDialogBase::Fill(const ChoiceRequest& request) {
    setWindowTitle(Latin1(request.caption));
    Bok->setText(Latin1(request.okCaption));
    Bcancel->setText(Latin1(request.cancelCaption));

    // The sorted list keeps its entries in alphabetical order of their text;
    // entries with the same text stay in the order they were added.
    std::vector<int> order(request.entries.size());
    // Each element is an index into request.entries and its position is the row, so sorting moves
    // indices and leaves the request itself untouched.
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    if (sorted_) {
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return Latin1(request.entries[a].text)
                       .compare(Latin1(request.entries[b].text), Qt::CaseInsensitive) < 0;
        });
    }
    list_->clear();
    int selectedRow = -1;
    for (std::size_t row = 0; row < order.size(); ++row) {
        const ChoiceEntry& entry = request.entries[order[row]];
        list_->addItem(Latin1(entry.text), entry.number);
        // selectedIndex counts the request's entries, not the rows. With the entries "B", "A" and
        // selectedIndex 0, sorting gives the order 1, 0, so row 1 is selected.
        if (order[row] == request.selectedIndex) selectedRow = static_cast<int>(row);
    }
    // Adding the first item makes Qt select it, so this call is needed even for -1: an index that
    // matches no entry leaves the list without a selection.
    list_->setCurrentIndex(selectedRow);
}

// Returns false and leaves number unchanged when no row is selected, as with an empty list.
bool ChoiceDialogBase::SelectedNumber(int& number) const {
    if (list_->currentIndex() < 0) return false;
    number = list_->currentData().toInt();
    return true;
}

void ChoiceDialogBase::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred over the main window.
    if (QWidget* owner = parentWidget()) {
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
    // Escape goes through the button, so it takes the same path to reject as a mouse click.
    if (event->key() == Qt::Key_Escape) {
        Bcancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

TISP_CH::TISP_CH(QWidget* parent) : ChoiceDialogBase(parent, true) {
    setFixedSize(488, 210);
    STinfo = new QLabel(this);
    STinfo->setGeometry(12, 16, 464, 49);
    STinfo->setWordWrap(true);
    STinfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    STinfo->setFont(WindowFont(13));
    CBhardware = list_;
    CBhardware->setGeometry(12, 88, 464, 21);
    Bok->setGeometry(200, 128, 88, 25);
    Bcancel->setGeometry(183, 168, 121, 25);
}

TISP_ADR::TISP_ADR(QWidget* parent) : ChoiceDialogBase(parent, false) {
    setFixedSize(256, 174);
    CBadr = list_;
    CBadr->setGeometry(56, 40, 144, 21);
    Bok->setGeometry(84, 88, 88, 25);
    Bcancel->setGeometry(68, 128, 121, 25);
}

}  // namespace isp
