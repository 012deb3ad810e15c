// The program entry: creates the window and the dialogs, prepares the log,
// reads the command line, lists and loads the package's programs, starts the
// Program command when the command line asks for it, and runs the message
// loop.  The process exit code is SessionResult.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "qt_app/choice_dialogs.h"
#include "qt_app/main_window.h"
#include "qt_app/port_dialog.h"
#include "qt_app/window_operator.h"
#include "shell/command_line.h"
#include "shell/port_choice.h"
#include "shell/shell_state.h"
#include "window/window_session.h"

namespace isp {

class IspApplication : public WindowSession {
  public:
    // `mirror` receives every finished log line (nullptr: none).
    IspApplication(PackageEnvironment environment, std::FILE* mirror);
    ~IspApplication() override;

    // Without a display nobody can read or close the window: an unattended
    // command line then ends the process as soon as its work is done.
    bool headless = false;

    // Start-up up to the message loop.  A started Program command has
    // returned when this returns.
    void Start() { WindowSession::Start(headless); }
    // Runs the message loop, unless the application was already asked to
    // end, and returns the exit code.
    int Exec();

    std::unique_ptr<MainWindow> window;
    std::unique_ptr<serial::PortDialog> portDialog;
    std::unique_ptr<PortChoice> port;
    std::unique_ptr<PortDialogView> portView;
    std::unique_ptr<ChoiceDialog> choice;
    std::unique_ptr<CardAddressDialog> address;
    std::unique_ptr<WindowOperator> op;
};

// The whole process: Start, then Exec.
int RunIsp(int argc, const char* const* argv);

}  // namespace isp
