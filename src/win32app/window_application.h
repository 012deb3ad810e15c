// The window program on Windows: creates the window and the port dialog,
// prepares the log, reads the command line, lists and loads the package's
// programs, starts the Program command when the command line asks for it,
// and runs the message loop.  The process exit code is SessionResult.
#pragma once

#include <cstdio>
#include <memory>

#include "app/app_state.h"
#include "app/command_line.h"
#include "package/package_reader.h"
#include "run/run_context.h"
#include "run/terminal_progress.h"
#include "run/unattended_operator.h"
#include "win32app/main_window.h"
#include "win32app/port_dialog_views.h"
#include "win32app/window_operator.h"
#include "window/window_run_host.h"

namespace isp::win32app {

class WindowApplication {
  public:
    // `mirror` receives every finished log line (nullptr: none).
    WindowApplication(PackageEnvironment environment, std::FILE* mirror);
    ~WindowApplication();

    // False when the window cannot be made (no desktop).
    bool Created() const { return created_; }
    // Start-up up to the message loop; a started Program command has
    // returned when this returns.
    void Start();
    // Runs the message loop, unless the application was already asked to
    // end, and returns the exit code.
    int Exec();

    ShellState state;
    PackageState package;
    PackageEnvironment environment;
    CommandLine commandLine;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<WindowOperator> op;
    std::unique_ptr<PortDialog> portDialog;
    std::unique_ptr<DialogPortChoice> port;
    std::unique_ptr<DialogPortView> portView;
    // The window's operator with the progress line on standard error.
    std::unique_ptr<TerminalProgress> progress;
    // What the core talks to: the window's operator, except that nothing
    // waits for a person while the session runs unattended.
    std::unique_ptr<UnattendedOperator> coreOp;
    std::unique_ptr<WindowRunHost> runHost;
    std::unique_ptr<RunContext> run;

  private:
    bool created_ = false;
};

// The whole process: Start, then Exec.
int RunWindowProgram(int argc, const char* const* argv);

}  // namespace isp::win32app
