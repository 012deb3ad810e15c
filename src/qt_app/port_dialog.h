// The port dialog: the port list, the Slow mode and Restart options, OK and
// Cancel.  Created once at start-up; the run shows it modally whenever no
// port is chosen.
#pragma once

#include <QDialog>
#include <QKeyEvent>
#include <memory>
#include <vector>

#include "qt_app/port_list.h"

class QCheckBox;
class QPushButton;

namespace isp {

class PortDialog : public QDialog {
    Q_OBJECT
  public:
    explicit PortDialog(Operator& op, QWidget* parent = nullptr,
                        serial::PortEnvironment env = serial::PortEnvironment::FromProcess());

    PortList* portList = nullptr;
    QCheckBox* slowBox = nullptr;     // SlowMode: keep the entry line speed
    QCheckBox* restartBox = nullptr;  // RestartMode: enter ISP mode by a restart
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

    // The port everything talks through.
    serial::SerialPort& Port() { return portList->Port(); }

    // Keys typed for the dialog before it showed; sent to it once it shows.
    void TypedAhead(std::vector<std::unique_ptr<QKeyEvent>> keys) { typedAhead_ = std::move(keys); }

  protected:
    void showEvent(QShowEvent* event) override;
    // A port button's plain digit or letter picks it, as its Alt form does.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void FormCreate();
    // Scrolls the checked port button into view and gives it the focus.
    void FocusCheckedPort();

    std::vector<std::unique_ptr<QKeyEvent>> typedAhead_;
};

}  // namespace isp
