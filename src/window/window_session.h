// The window program's state, its run and its start-up, shared by both
// drawings of the window: the log prepared and the window shown, the
// command line read, the package's programs listed and program 1 loaded,
// then the Program command when the command line asks for it, and the
// advice an unattended run leaves on standard error.
#pragma once

#include <functional>
#include <future>
#include <memory>

#include "package/descramble_cache.h"
#include "package/package_reader.h"
#include "platform/operator.h"
#include "platform/serial_line.h"
#include "run/run_context.h"
#include "shell/command_line.h"
#include "shell/port_choice.h"
#include "shell/shell_state.h"
#include "shell/terminal_progress.h"
#include "shell/unattended_operator.h"
#include "window/main_window_rules.h"
#include "window/window_run_host.h"

namespace isp {

// A window program's state and the run behind its window, shared by both
// drawings of the window.  The front end makes its window, operator and
// port dialog, then joins them here (Assemble); it takes them apart again
// (Disassemble) before it destroys them.
class WindowSession {
  public:
    explicit WindowSession(PackageEnvironment environment);
    virtual ~WindowSession();
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

    // `windowOp` is the window's operator; `finishLog` writes out the log's
    // current line.
    void Assemble(Operator& windowOp, MainWindowRules& window, PortChoice& port,
                  PortDialogView& portDialog, SerialLine& line, std::function<void()> finishLog);
    void Disassemble();

    // The programming run the Program command calls; nullptr restores the
    // real one (RunAndReport).
    void SetProgrammingRun(ProgrammingRun run);
    // One programming run with the progress line of an unattended run on a
    // terminal, then its report line when ISP_REPORT names a file.
    void RunAndReport();

    // Start-up up to the message loop.  A started Program command has
    // returned when this returns.  Without a display (`headless`) nobody can
    // read or close the window: an unattended command line then ends the
    // process as soon as its work is done.
    void Start(bool headless);

    // An unattended run that reached no device, or ended while writing it,
    // says on standard error what the operator does next.
    void AdviseAfterUnattendedRun();

    ShellState state;
    PackageState package;
    PackageEnvironment environment;
    CommandLine commandLine;
    // The window's operator with the progress line on standard error.
    std::unique_ptr<TerminalProgress> progress;
    // What the core talks to: the window's operator, except that nothing
    // waits for a person while the session runs unattended.
    std::unique_ptr<UnattendedOperator> coreOp;
    std::unique_ptr<WindowRunHost> runHost;
    std::unique_ptr<RunContext> run;

  private:
    MainWindowRules* window_ = nullptr;
    PortChoice* port_ = nullptr;
    std::function<void()> finishLog_;
};

// Descrambles the package's programs on a thread of their own while the
// window starts; the walk over the package then finds them done.
std::future<DescrambleCache> DescrambleWhileStarting(const PackageEnvironment& environment);

}  // namespace isp
