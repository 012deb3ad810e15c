/*
 * Keeps a column of radio buttons in step with the port model: button i draws entry i. ListPorts
 * builds both and has to run before scanning or picking, which use the buttons unchecked.
 * Availability is then found either in one call by CheckAvail or port by port, with nextToTry_
 * holding the position between steps. A click or an accelerator key ends in PortClick, which hands
 * the model's choice to the serial port.
 */
#include "qt_app/port_list.h"

#include <QRadioButton>
#include <QScrollBar>

#include "window/dialog_layouts.h"

namespace isp {

namespace {

using Layout = PortDialogLayout;

QString Text(const std::string& bytes) {
    return QString::fromLocal8Bit(bytes.data(), static_cast<int>(bytes.size()));
}

}  // namespace

PortList::PortList(Operator& op, QWidget* parent, serial::PortEnvironment env)
    : QScrollArea(parent), port_(op, std::move(env)) {}

void PortList::ListPorts() {
    model_ = PortListModel::Listed(port_);
    // Slots past the last listed entry stay null.
    PortButtons.fill(nullptr);
    const std::vector<PortEntry>& entries = model_.Entries();
    // Entry 0 is not a port, so four entries give a count of 3 and the loop below runs from 0 to
    // 3.
    const int count = static_cast<int>(entries.size()) - 1;

    resize(Layout::kPortList.width, Layout::kPortList.height);
    setWindowTitle(QString());
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setTracking(true);

    content_ = new QWidget;
    for (int i = 0; i <= count; ++i) {
        auto* button = new QRadioButton(Text(entries[i].caption), content_);
        button->setGeometry(Layout::kButtonLeft, Layout::ButtonTop(i), Layout::kButtonWidth,
                            Layout::kButtonHeight);
        if (i > 0) button->setToolTip(Text(port_.DevicePathOf(entries[i].port)));
        connect(button, &QRadioButton::clicked, this, &PortList::PortClick);
        PortButtons[i] = button;
    }
    content_->resize(Layout::kButtonLeft + Layout::kButtonWidth, Layout::ContentHeight(count));
    setWidget(content_);  // the scroll area owns the content from here
    // setChecked does not emit clicked, so PortClick does not run here.
    PortButtons[model_.Checked()]->setChecked(true);
}

void PortList::CheckAvail(bool skip) {
    model_.Scan(port_, skip);
    const std::vector<PortEntry>& entries = model_.Entries();
    // Starts at 1, so the entry for no port is left as it is.
    for (std::size_t i = 1; i < entries.size(); ++i) PortButtons[i]->setEnabled(entries[i].enabled);
}

void PortList::MarkTried(int i, bool beingTried) {
    // The caption is read afresh from the model, so repeated marking never piles up question
    // marks.
    const QString caption = Text(model_.Entries()[i].caption);
    PortButtons[i]->setText(beingTried ? caption + QStringLiteral(" ?") : caption);
}

void PortList::BeginScan() {
    const int count = static_cast<int>(model_.Entries().size()) - 1;
    for (int i = 1; i <= count; ++i) MarkTried(i, true);
    nextToTry_ = count > 0 ? 1 : 0;
}

bool PortList::TryNextPort() {
    if (nextToTry_ == 0) return false;
    const int i = nextToTry_;
    PortButtons[i]->setEnabled(model_.TryEntry(port_, i));
    MarkTried(i, false);
    // With four entries the position goes 1, 2, 3, 0; the call that tries the last port already
    // returns false.
    nextToTry_ = i + 1 < static_cast<int>(model_.Entries().size()) ? i + 1 : 0;
    return nextToTry_ != 0;
}

void PortList::EndScan() {
    // If the dialog closes with position 2 of four entries, entries 2 and 3 lose their marks;
    // after a full scan the position is 0 and the loop does nothing.
    for (int i = nextToTry_; i > 0 && i < static_cast<int>(model_.Entries().size()); ++i)
        MarkTried(i, false);
    nextToTry_ = 0;
}

bool PortList::PickByKey(char key) {
    const int entry = model_.EntryForKey(key);
    if (entry < 0 || !PortButtons[entry]->isEnabled()) return false;
    PortButtons[entry]->setFocus();
    PortButtons[entry]->click();  // checks it and records the port, as a click does
    ensureWidgetVisible(PortButtons[entry]);
    return true;
}

void PortList::ForgetPort() {
    model_.ChooseNone();
    if (PortButtons[0]) PortButtons[0]->setChecked(true);
    // Checking the button in code does not reach PortClick, so the port's own choice is cleared
    // here.
    port_.SetChosenPort(std::string());
}

void PortList::PortClick() {
    // Stays -1 if no button is checked.
    int checked = -1;
    for (std::size_t i = 0; i < model_.Entries().size() && checked < 0; ++i)
        if (PortButtons[i]->isChecked()) checked = static_cast<int>(i);
    port_.SetChosenPort(model_.Choose(checked));
}

}  // namespace isp
