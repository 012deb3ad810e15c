// The window program's session, shared by both drawings of the window: the
// shell's start-up with the window shown around it (the log prepared and the
// window shown, the program's label after the walk and after loading, the
// window enabled or disabled), the window's run host and port dialog joined
// to the run, and the message loop.  The drawing makes its window, operator
// and port dialog in its own order and joins them here (Assemble).
#pragma once

#include <memory>

#include "platform/operator.h"
#include "shell/program_command.h"
#include "shell/session.h"
#include "window/dialog_port.h"
#include "window/main_window_rules.h"
#include "window/window_run_host.h"

namespace isp {

class WindowSession : public Session {
  public:
    explicit WindowSession(PackageEnvironment environment);
    ~WindowSession() override;

    // `windowOp` is the window's operator, `portDialog` the port dialog's
    // controls; the port everything talks through is the dialog's.
    void Assemble(Operator& windowOp, MainWindowRules& window, PortDialogControls& portDialog);
    // Takes the session apart; the drawing calls it before it destroys its
    // window, operator and dialogs.
    void Disassemble();

    // The programming run the Program command calls; nullptr restores the
    // real one (RunAndReport).
    void SetProgrammingRun(ProgrammingRun run);
    // One programming run with the progress line of an unattended run on a
    // terminal, then its report line when ISP_REPORT names a file.
    void RunAndReport();

    // Start-up up to the message loop.  A started Program command has
    // returned when this returns.
    void Start();
    // Runs the message loop, unless the application was already asked to
    // end, writes out the log's last line and returns the exit code.
    int Exec();

    // Without a display nobody can read or close the window: an unattended
    // command line then ends the process as soon as its work is done.
    bool headless = false;

    // The port dialog's chosen port and the dialog as the run uses it.
    std::unique_ptr<DialogPort> port;
    std::unique_ptr<WindowRunHost> runHost;

  protected:
    // The drawing's message loop, until the application ends.
    virtual void RunMessageLoop() = 0;
    // Writes out the log's current line.
    virtual void FinishLog() = 0;

  private:
    MainWindowRules* window_ = nullptr;
};

}  // namespace isp
