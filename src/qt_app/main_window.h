// The main window drawn with Qt: the loaded program's label, the Program and
// Stop buttons, the status log, the two check boxes that steer the next run
// and the status bar with the tool's version and the port in use.  What it
// does is MainWindowRules'; this class draws it and passes events on.
#pragma once

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "package/package_state.h"
#include "qt_app/image_button.h"
#include "qt_app/logind_inhibitor.h"
#include "qt_app/status_log.h"
#include "shell/port_choice.h"
#include "shell/program_command.h"
#include "shell/shell_state.h"
#include "window/main_window_rules.h"
#include "window/window_view.h"

namespace isp {

class MainWindow : public QWidget, private WindowView {
  public:
    MainWindow(ShellState& state, PackageState& package, QWidget* parent = nullptr);
    ~MainWindow() override;

    MainWindowRules& Rules() { return rules_; }
    void SetProgrammingRun(ProgrammingRun run) { rules_.SetProgrammingRun(std::move(run)); }
    // The chosen port; the port dialog is created after the window.
    void SetPortChoice(PortChoice* port) { rules_.SetPortChoice(port); }

    void AllDisable(bool stopToo) { rules_.AllDisable(stopToo); }
    void AllEnable() { rules_.AllEnable(); }
    void ProgramClicked() { rules_.ProgramClicked(); }
    void IstopClick() { rules_.IstopClick(); }
    // Keyboard preview: 16 (Ctrl+P) runs Program, 27 (ESC) Stop.
    void FormKeyPress(int key) { rules_.FormKeyPress(key); }
    // Asks the application to end; the message loop ends once control is back.
    void QuitApplication() { rules_.QuitApplication(); }

    // The window's own caption; the application title (the window title shown
    // by task bars) is this caption, or it followed by " - " and the log's text.
    const std::string& Caption() const { return rules_.Caption(); }
    void SetPortPanel(const std::string& text) { rules_.SetPortPanel(text); }
    // Shows the package state's label text in programLabel.
    void ShowProgramInfo() { rules_.ShowProgramInfo(); }

    // The keys typed during a Program command that no control of the window
    // took (the window takes only ESC then): the port dialog, shown a moment
    // after Ctrl+P, gets them, so "Ctrl+P 7 Enter" typed at once picks COM7.
    // The rest are dropped when the command ends.
    std::vector<std::unique_ptr<QKeyEvent>> TakeTypedAhead() { return std::move(typedAhead_); }

    QLabel* programLabel;
    ImageButton* Iprogram;
    ImageButton* Istop;
    ImageButton* Iopen;
    StatusLog* statusLog;
    QCheckBox* CBman;
    QCheckBox* CBdonotscan;
    QStatusBar* StatusBar1;
    QLabel* Panel0;
    QLabel* Panel1;

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    ImageButton* Button(WindowButton button) const;
    QCheckBox* CheckBox(WindowCheckBox box) const;

    // WindowView
    void ShowButton(WindowButton button, bool enabled, const std::string& iconName) override;
    void SetButtonVisible(WindowButton button, bool visible) override;
    void SetButtonHint(WindowButton button, const std::string& hint) override;
    void SetCheckBoxText(WindowCheckBox box, const std::string& text) override;
    void SetCheckBoxVisible(WindowCheckBox box, bool visible) override;
    bool CheckBoxChecked(WindowCheckBox box) const override;
    void SetCheckBoxChecked(WindowCheckBox box, bool checked) override;
    void SetTitle(const std::string& title) override;
    void SetLabel(const std::string& text) override;
    void SetPanel(int panel, const std::string& text) override;
    void LogInit() override { statusLog->Reset(); }
    void LogSetFontSize(int points) override { statusLog->SetFontSize(points); }
    void LogClear() override { statusLog->ClearLog(); }
    void LogStatus(const std::string& text, int width) override {
        statusLog->SetStatus(text, width);
    }
    void SetWindowEnabled(bool enabled) override { setEnabled(enabled); }
    bool WindowEnabled() const override { return isEnabled(); }
    void ShowWindow() override { show(); }
    PixelRect ScreenArea() const override;
    PixelRect WindowFrame() const override;
    void MoveWindow(int left, int top) override { move(left, top); }
    void ProcessPendingMessages() override;
    void QuitMessageLoop() override;
    void HideTaskbarEntry() override;
    void ShowTaskbarEntryAndRaise() override;
    void HoldSleep(bool held) override;
    void HoldShutdown(bool held) override;

    MainWindowRules rules_;
    LogindInhibitor inhibitor_;
    // Why the sleep lock of this command could not be taken; said in the log
    // once the run's program is loaded (a load clears the log).
    bool sleepHeld_ = false;
    QString sleepNotHeld_;
    bool lockNoticeGiven_ = false;
    std::vector<std::unique_ptr<QKeyEvent>> typedAhead_;
};

// The window font: "MS Sans Serif" where installed, else the nearest sans-serif.
QFont WindowFont(int pixels);
// "Courier New" where installed, else the system's monospaced font.
QFont LabelFont(int pixels);

}  // namespace isp
