// The window program's start-up, shared by both drawings of the window:
// the log prepared and the window shown, the command line read, the
// package's programs listed and program 1 loaded, then the Program command
// when the command line asks for it, and the advice an unattended run
// leaves on standard error.
#pragma once

#include <functional>
#include <future>

#include "app/app_state.h"
#include "app/command_line.h"
#include "app/port_choice.h"
#include "package/descramble_cache.h"
#include "package/package_reader.h"
#include "platform/operator.h"
#include "run/run_context.h"
#include "window/main_window_rules.h"

namespace isp {

// What the start-up works on; each front end owns these.
struct WindowProgram {
    ShellState& state;
    PackageState& package;
    const PackageEnvironment& environment;
    // What the core talks to (nothing waits for a person while unattended).
    Operator& coreOp;
    RunContext& run;
    MainWindowRules& window;
    PortChoice& port;
    // Writes out the log's current line.
    std::function<void()> finishLog;
};

// Descrambles the package's programs on a thread of their own while the
// window starts; the walk over the package then finds them done.
std::future<DescrambleCache> DescrambleWhileStarting(const PackageEnvironment& environment);

// Start-up up to the message loop.  A started Program command has returned
// when this returns.  Without a display (`headless`) nobody can read or
// close the window: an unattended command line then ends the process as
// soon as its work is done.
CommandLine StartWindowProgram(WindowProgram& program, bool headless);

// An unattended run that reached no device, or ended while writing it,
// says on standard error what the operator does next.
void AdviseAfterUnattendedRun(const WindowProgram& program);

}  // namespace isp
