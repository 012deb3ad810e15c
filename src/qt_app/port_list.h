// The port list of the port dialog: a scroll box that draws the entries of
// its PortListModel ("&none" and the listed ports) as radio buttons and
// passes their clicks to it.  It owns the one serial port of the program;
// everything that talks to a device reaches it through Port().
#pragma once

#include <QScrollArea>
#include <array>

#include "serial/serial_port.h"
#include "window/port_list_model.h"

class QRadioButton;

namespace isp {

class PortList : public QScrollArea {
    Q_OBJECT
  public:
    explicit PortList(Operator& op, QWidget* parent = nullptr,
                      serial::PortEnvironment env = serial::PortEnvironment::FromProcess());

    // Builds the port list and its buttons, "&none" checked; runs once.
    void ListPorts();
    // Enables every port button (skip) or exactly those whose port opens now.
    void CheckAvail(bool skip);
    // The scan a step at a time, so the dialog shows before it ends: every
    // port button is marked as being tried (and keeps its enabled state);
    // each TryNextPort tries one port and shows its result, false once all
    // are done.  EndScan takes the marks off the ports not tried.
    void BeginScan();
    bool TryNextPort();
    void EndScan();
    // The entry picked by a plain digit or letter, as by its Alt form; false
    // when no enabled entry has that accelerator.
    bool PickByKey(char key);
    // Checks "&none" and forgets the chosen port.
    void ForgetPort();

    serial::SerialPort& Port() { return port_; }
    const serial::SerialPort& Port() const { return port_; }
    // The entries the buttons draw, and which of them is checked.
    const PortListModel& Model() const { return model_; }

    // Entry 0 is "&none", entries 1 .. Port().PortCount the listed ports.
    std::array<QRadioButton*, serial::SerialPort::kMaxPorts + 1> PortButtons{};

  private:
    void PortClick();

    void MarkTried(int i, bool beingTried);

    serial::SerialPort port_;
    PortListModel model_;
    int nextToTry_ = 0;  // 0: no scan in progress
    QWidget* content_ = nullptr;
};

}  // namespace isp
