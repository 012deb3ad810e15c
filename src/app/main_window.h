// The main window: the loaded program's label, the Program and Stop buttons,
// the status log, the two check boxes that steer the next run and the status
// bar with the tool's version and the port in use.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QStatusBar>
#include <QWidget>
#include <string>

#include "app/app_state.h"
#include "app/port_choice.h"
#include "app/program_command.h"
#include "package/package_state.h"
#include "widgets/kw_image.h"
#include "widgets/kw_status.h"

namespace isp {

class TispFORM : public QWidget, private ProgramCommandHost {
  public:
    TispFORM(ShellState& state, PackageState& package, QWidget* parent = nullptr);
    ~TispFORM() override;

    void SetProgrammingRun(ProgrammingRun run) { run_ = std::move(run); }
    // The chosen port; the port dialog is created after the window.
    void SetPortChoice(PortChoice* port) { port_ = port; }

    void AllDisable(bool stopToo);
    void AllEnable() override;
    void IprogramClick();
    void IstopClick();
    // Keyboard preview: 16 (Ctrl+P) runs Program, 27 (ESC) Stop.
    void FormKeyPress(int key);
    // Asks the application to end; the message loop ends once control is back.
    void QuitApplication() override;

    // The window's own caption; the application title (the window title shown
    // by task bars) is this caption, or it followed by " - " and the log's text.
    const std::string& Caption() const { return caption_; }
    void SetPortPanel(const std::string& text);
    // Shows the package state's label text in Lver.
    void ShowProgramInfo();

    QLabel* Lver;
    TKwImage* Iprogram;
    TKwImage* Istop;
    TKwImage* Iopen;
    TKwStatus* Info1;
    QCheckBox* CBman;
    QCheckBox* CBdonotscan;
    QStatusBar* StatusBar1;
    QLabel* Panel0;
    QLabel* Panel1;

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FormCreate();
    void SetTitle(bool captionOnly, const std::string& tail);
    void ProcessPendingMessages();

    // The Program command's view of the window.
    void HideTaskbarEntry() override;
    void ClosePort() override;
    void KwStatus(const std::string& text, int width) override;
    void EnableWindow() override;
    void ShowTaskbarEntryAndRaise() override;

    ShellState& state_;
    PackageState& package_;
    PortChoice* port_ = nullptr;
    ProgrammingRun run_;
    std::string caption_;
};

// The window font: "MS Sans Serif" where installed, else the nearest sans-serif.
QFont WindowFont(int pixels);
// "Courier New" where installed, else the system's monospaced font.
QFont LabelFont(int pixels);

}  // namespace isp
