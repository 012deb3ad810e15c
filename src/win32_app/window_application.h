// The window program on Windows: creates the window and the port dialog,
// prepares the log, reads the command line, lists and loads the package's
// programs, starts the Program command when the command line asks for it,
// and runs the message loop.  The process exit code is SessionResult.
#pragma once

#include <cstdio>
#include <memory>

#include "win32_app/main_window.h"
#include "win32_app/port_dialog_controls.h"
#include "win32_app/window_operator.h"
#include "window/window_session.h"

namespace isp::win32app {

class WindowApplication : public WindowSession {
  public:
    // `mirror` receives every finished log line (nullptr: none).
    WindowApplication(PackageEnvironment environment, std::FILE* mirror);
    ~WindowApplication() override;

    // False when the window cannot be made (no desktop).
    bool Created() const { return created_; }

    std::unique_ptr<MainWindow> window;
    std::unique_ptr<WindowOperator> op;
    std::unique_ptr<PortDialog> portDialog;
    std::unique_ptr<Win32PortDialogControls> portControls;

  protected:
    void RunMessageLoop() override { window->RunMessageLoop(); }
    void FinishLog() override { op->FinishLog(); }

  private:
    bool created_ = false;
};

// The whole process: Start, then Exec.
int RunWindowProgram(int argc, const char* const* argv);

}  // namespace isp::win32app
