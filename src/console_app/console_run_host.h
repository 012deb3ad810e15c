// What a programming run and the Program command do to the window, on a
// terminal: the busy and programming states steer the stop keys, the port
// dialog is a list on the console with its two options, and the rest (the
// task bar, the status bar, the window's enabled state) has nothing to show.
#pragma once

#include "console_app/terminal_operator.h"
#include "run/run_window.h"
#include "serial/serial_port.h"
#include "shell/program_command.h"
#include "shell/shell_state.h"

namespace isp::cli {

class ConsoleRunHost : public RunWindow, public ProgramCommandHost {
  public:
    ConsoleRunHost(ShellState& state, TerminalOperator& op, Console& console,
                   serial::SerialPort& port, RunPhaseFlags& phase)
        : state_(state), op_(op), console_(console), port_(port), phase_(phase) {}

    // RunWindow
    void AllDisable(bool stopToo) override;
    void DisableWindow() override;
    // The console offers no manual program select: the Program command tries
    // the programs in turn, and asks where the run itself asks (RST, a
    // program that names no device).
    bool ManualProgramSelect() const override { return false; }
    bool DoNotScan() const override { return false; }
    bool SlowMode() const override { return slowMode_; }
    bool RestartBox() const override { return restart_; }
    bool ChoosePort(bool skipScan) override;
    void PortDialogCancelled() override;
    void ShowLoadedProgram() override {}
    void SetPortPanel(const std::string&) override {}
    void ShowTaskbarWindow() override {}
    void QuitApplication() override { state_.QuitRequested = true; }

    // ProgramCommandHost
    void HideTaskbarEntry() override {}
    void ClosePort() override { port_.Close(); }
    void SetStatus(const std::string& text, int width) override { op_.SetStatus(text, width); }
    void EnableWindow() override;
    void AllEnable() override;
    void ShowTaskbarEntryAndRaise() override {}

  private:
    ShellState& state_;
    TerminalOperator& op_;
    Console& console_;
    serial::SerialPort& port_;
    RunPhaseFlags& phase_;
    bool slowMode_ = false;
    bool restart_ = false;
};

}  // namespace isp::cli
