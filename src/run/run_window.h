// What a programming run does to the main window and its dialogs.  The Qt
// window implements it; tests use a scripted one.
#pragma once

#include <string>

namespace isp {

class RunWindow {
  public:
    virtual ~RunWindow() = default;

    // Busy state: Program inactive, Stop inactive too when stopToo, the check
    // boxes hidden.
    virtual void AllDisable(bool stopToo) = 0;
    // The whole window takes no mouse or keyboard input until the Program
    // command ends.
    virtual void DisableWindow() = 0;

    // The check boxes that steer the run: "&Manual program select" and
    // "Do &not scan COM ports" of the main window, "&Slow mode" and
    // "&Restart" of the port dialog.
    virtual bool ManualProgramSelect() const = 0;
    virtual bool DoNotScan() const = 0;
    virtual bool SlowMode() const = 0;
    virtual bool RestartBox() const = 0;

    // The port dialog "Choose port": lists the ports (each one tested unless
    // skipScan), shows the dialog modally and returns true when it was
    // confirmed.  The chosen port is then the serial line's chosen port.
    virtual bool ChoosePort(bool skipScan) = 0;
    // After a cancelled port dialog: unticks Slow mode, Restart and Manual
    // program select, checks "&none" and forgets the chosen port.
    virtual void PortDialogCancelled() = 0;

    // Shows the program the run has just loaded (the package's label text,
    // empty or "File read error" after a failed load), so that each pass and
    // the module-update program show from their load on.
    virtual void ShowLoadedProgram() = 0;

    // Panel 1 of the status bar (the port in use).
    virtual void SetPortPanel(const std::string& text) = 0;
    // Shows the application's task-bar window again (hidden during runs).
    virtual void ShowTaskbarWindow() = 0;
    // Asks the application to end once control is back in its message loop.
    virtual void QuitApplication() = 0;
};

}  // namespace isp
