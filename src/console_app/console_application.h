// The console front end: the same start-up, command line, Program command
// and exit code as the window program, with the log on standard output and
// the operator's part on the terminal.  A console has no window to stay
// open: the Program command runs once and the process ends with its result.
#pragma once

#include <cstdio>
#include <memory>

#include "console_app/abandonable_line.h"
#include "console_app/console_run_host.h"
#include "console_app/terminal_operator.h"
#include "platform/console.h"
#include "serial/serial_port.h"
#include "shell/session.h"

namespace isp::cli {

class ConsoleApplication : public Session {
  public:
    // mirror receives every finished log line (nullptr: none).
    ConsoleApplication(PackageEnvironment environment, Console& console, std::FILE* mirror);
    ~ConsoleApplication() override;

    // Start-up, the Program command when the command line asks for one (or
    // the interactive run of a bare command line), the log written out.
    // Returns the exit code, SessionResult.
    int Run();

    // One programming run with its progress line and report line.
    void RunAndReport();

    RunPhaseFlags phase;
    // An unattended run: questions count as No and choices as cancelled, as
    // in the window program (without a terminal the console does the same).
    bool unattended = false;
    Console& console;
    std::unique_ptr<TerminalOperator> op;
    std::unique_ptr<serial::SerialPort> port;
    std::unique_ptr<AbandonableLine> line;
    std::unique_ptr<ConsoleRunHost> host;

  private:
    // The Program command: runs over the package's programs until one fits.
    void ProgramCommand();
    // The programs this delivery carries, for the operator who picks the port.
    void ShowPrograms();
};

// The whole process.
int RunIspCli(int argc, const char* const* argv);

}  // namespace isp::cli
