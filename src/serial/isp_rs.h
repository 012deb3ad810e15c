// The port dialog: the port list, the Slow mode and Restart options, OK and
// Cancel.  Created once at start-up; the run shows it modally whenever no
// port is chosen.
#pragma once

#include <QDialog>

#include "serial/kw_rs.h"

class QCheckBox;
class QPushButton;

namespace isp::serial {

class TISP_RS : public QDialog {
    Q_OBJECT
  public:
    explicit TISP_RS(Operator& op, QWidget* parent = nullptr,
                     PortEnvironment env = PortEnvironment::FromProcess());

    TKwRS* KwRS = nullptr;
    QCheckBox* CBslow = nullptr;  // SlowMode: keep the entry line speed
    QCheckBox* CBrst = nullptr;   // RestartMode: enter ISP mode by a restart
    QPushButton* Bok = nullptr;
    QPushButton* Banuluj = nullptr;

    // The port everything talks through.
    SerialPort& Port() { return KwRS->Port(); }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void FormCreate();
    // Gives the focus to the checked port button.
    void RS_start();
};

}  // namespace isp::serial
