#include "qt_app/port_list.h"

#include <QRadioButton>
#include <QScrollBar>

#include "serial/port_names.h"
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
    port_.ListPorts();
    PortButtons.fill(nullptr);
    const int count = port_.PortCount;

    resize(Layout::kPortList.width, Layout::kPortList.height);
    setWindowTitle(QString());
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setTracking(true);

    content_ = new QWidget;
    std::vector<std::string> names(port_.PortNames.begin() + 1,
                                   port_.PortNames.begin() + 1 + count);
    std::vector<std::string> captions = AcceleratorCaptions(names);
    for (int i = 0; i <= count; ++i) {
        auto* button =
            new QRadioButton(i == 0 ? QStringLiteral("&none") : Text(captions[i - 1]), content_);
        button->setGeometry(Layout::kButtonLeft, Layout::ButtonTop(i), Layout::kButtonWidth,
                            Layout::kButtonHeight);
        if (i > 0) button->setToolTip(Text(port_.DevicePathOf(port_.PortNames[i])));
        connect(button, &QRadioButton::clicked, this, &PortList::PortClick);
        PortButtons[i] = button;
    }
    content_->resize(Layout::kButtonLeft + Layout::kButtonWidth, Layout::ContentHeight(count));
    setWidget(content_);  // the scroll area owns the content from here
    PortButtons[0]->setChecked(true);
}

void PortList::CheckAvail(bool skip) {
    std::vector<bool> available = port_.CheckAvail(skip);
    for (int i = 1; i <= port_.PortCount; ++i) PortButtons[i]->setEnabled(available[i]);
}

void PortList::ForgetPort() {
    if (PortButtons[0]) PortButtons[0]->setChecked(true);
    port_.SetChosenPort(std::string());
}

void PortList::PortClick() {
    port_.SetChosenPort(std::string());
    for (int i = 1; i <= port_.PortCount; ++i) {
        if (PortButtons[i]->isChecked()) {
            port_.SetChosenPort(port_.PortNames[i]);
            break;
        }
    }
}

}  // namespace isp::serial
