// The program entry: creates the window and the dialogs, prepares the log,
// reads the command line, lists and loads the package's programs, starts the
// Program command when the command line asks for it, and runs the message
// loop.  The process exit code is SessionResult.
#pragma once

#include <cstdio>
#include <memory>

#include "qt_app/choice_dialogs.h"
#include "qt_app/main_window.h"
#include "qt_app/port_dialog.h"
#include "qt_app/port_dialog_controls.h"
#include "qt_app/window_operator.h"
#include "window/window_session.h"

namespace isp {

class IspApplication : public WindowSession {
  public:
    // `mirror` receives every finished log line (nullptr: none).
    IspApplication(PackageEnvironment environment, std::FILE* mirror);
    ~IspApplication() override;

    std::unique_ptr<MainWindow> window;
    std::unique_ptr<PortDialog> portDialog;
    std::unique_ptr<QtPortDialogControls> portControls;
    std::unique_ptr<ChoiceDialog> choice;
    std::unique_ptr<CardAddressDialog> address;
    std::unique_ptr<WindowOperator> op;

  protected:
    void RunMessageLoop() override;
    void FinishLog() override { op->FinishLog(); }
};

// The whole process: Start, then Exec.
int RunIsp(int argc, const char* const* argv);

}  // namespace isp
