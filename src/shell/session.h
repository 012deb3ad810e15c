// The start-up every front end goes through, and the objects a run is made
// of: the command line read into the session, the package's programs listed
// and program 1 loaded, the options of an unattended first run, the reported
// run and the advice an unattended run leaves on standard error.  Each front
// end calls these steps in its own order, around what it shows.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <string>

#include "package/descramble_cache.h"
#include "package/package_reader.h"
#include "platform/operator.h"
#include "platform/serial_line.h"
#include "run/run_context.h"
#include "run/run_window.h"
#include "shell/command_line.h"
#include "shell/event_stream.h"
#include "shell/eventing_operator.h"
#include "shell/eventing_window.h"
#include "shell/shell_state.h"
#include "shell/terminal_progress.h"
#include "shell/unattended_operator.h"

namespace isp {

// How the package's programs are listed at start-up.
enum class ProgramListing {
    Now,           // the whole walk before program 1 loads (a window shows it)
    BehindTheRun,  // made behind a run that starts at once (ReadFilesBehind)
};

class Session {
  public:
    explicit Session(PackageEnvironment environment);
    virtual ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Joins the front end's operator, serial line and window to a run.  While
    // `unattended` is true nothing the run asks waits for a person.
    void Assemble(Operator& frontOp, SerialLine& line, RunWindow& window, const bool& unattended);
    // Takes the run apart again, before the front end destroys what it joined.
    void Disassemble();

    // Reads the command line into the session.  An unattended command line
    // asks nothing from the start: a device choice while the package is read
    // counts as cancelled.
    void ReadCommandLine();
    // The command line starts a run that nobody attends.
    bool UnattendedRun() const { return commandLine.startRun && commandLine.unattended; }
    void ListPrograms(ProgramListing listing);
    // Loads program 1; a failure leaves LoadedPath empty.
    void LoadFirstProgram();
    // The session options an unattended first run takes from the command line.
    void TakeUnattendedOptions();
    // The port the command line names, for the first run.
    std::string CommandLinePort() const;

    // One programming run, with the progress line on a terminal when
    // showProgress, then its report line when ISP_REPORT names a file.
    void RunAndReport(bool showProgress);

    // An unattended run that reached no device, or ended while writing it,
    // says on standard error what the operator does next; finishLog writes
    // out the log's current line first, so the advice follows what it is about.
    void AdviseAfterUnattendedRun(const std::function<void()>& finishLog);

    ShellState state;
    PackageState package;
    PackageEnvironment environment;
    CommandLine commandLine;
    // The front end's operator with the progress line on standard error.
    std::unique_ptr<TerminalProgress> progress;
    // What the core talks to: the front end's operator, except that nothing
    // waits for a person while the session runs unattended.
    std::unique_ptr<UnattendedOperator> coreOp;
    // The event stream beside the log when ISP_EVENTS names a file.
    std::unique_ptr<EventStream> events;
    std::unique_ptr<EventingOperator> eventingOp;
    std::unique_ptr<EventingWindow> eventingWindow;
    std::unique_ptr<RunContext> run;
};

// Descrambles the package's programs on a thread of their own while the
// front end starts; the walk over the package then finds them done.
std::future<DescrambleCache> DescrambleWhileStarting(const PackageEnvironment& environment);

}  // namespace isp
