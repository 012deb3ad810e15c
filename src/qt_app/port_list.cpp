#include "qt_app/port_list.h"

#include <QRadioButton>
#include <QScrollBar>

#include "window/dialog_layouts.h"

namespace isp::serial {

namespace {

using Layout = PortDialogLayout;

QString Text(const std::string& bytes) {
    return QString::fromLocal8Bit(bytes.data(), static_cast<int>(bytes.size()));
}

}  // namespace

PortList::PortList(Operator& op, QWidget* parent, PortEnvironment env)
    : QScrollArea(parent), port_(op, std::move(env)) {}

void PortList::ListPorts() {
    model_ = PortListModel::Listed(port_);
    PortButtons.fill(nullptr);
    const std::vector<PortEntry>& entries = model_.Entries();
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
    PortButtons[model_.Checked()]->setChecked(true);
}

void PortList::CheckAvail(bool skip) {
    model_.Scan(port_, skip);
    const std::vector<PortEntry>& entries = model_.Entries();
    for (std::size_t i = 1; i < entries.size(); ++i) PortButtons[i]->setEnabled(entries[i].enabled);
}

void PortList::ForgetPort() {
    model_.ChooseNone();
    if (PortButtons[0]) PortButtons[0]->setChecked(true);
    port_.SetChosenPort(std::string());
}

void PortList::PortClick() {
    int checked = -1;
    for (std::size_t i = 0; i < model_.Entries().size() && checked < 0; ++i)
        if (PortButtons[i]->isChecked()) checked = static_cast<int>(i);
    port_.SetChosenPort(model_.Choose(checked));
}

}  // namespace isp::serial
