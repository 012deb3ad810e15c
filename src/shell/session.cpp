/*
 * Builds the chain of objects a programming run works through, runs the start-up steps on it and
 * takes it apart again. Calls from the run go through coreOp, then eventingOp when an event stream
 * is open, then progress, to the front end's operator. Assemble has to come before ListPrograms,
 * LoadFirstProgram, RunAndReport and AdviseAfterUnattendedRun, which use coreOp or run without a
 * check. ReadCommandLine fills the values that TakeUnattendedOptions and CommandLinePort hand on
 * later.
 */
#include "shell/session.h"

#include <cstdio>

#include "package/program_listing.h"
#include "platform/standard_streams.h"
#include "shell/reported_run.h"

namespace isp {

Session::Session(PackageEnvironment env) : environment(std::move(env)) {}

// Left to itself, C++ would destroy the members in reverse order of declaration, and coreOp would
// outlive the eventingOp it refers to. Disassemble sets the right order, and a second call finds
// only empty pointers.
Session::~Session() {
    Disassemble();
}

void Session::Assemble(Operator& frontOp, SerialLine& line, RunWindow& window,
                       const bool& unattended) {
    // Built from the front end's operator outwards, because each layer takes a reference to the
    // one beneath it.
    progress = std::make_unique<TerminalProgress>(frontOp);
    Operator* beneath = progress.get();
    RunWindow* runWindow = &window;
    std::string path, error;
    // No file and an empty error means the run simply goes without events. With an error the
    // reason is printed, and the run is still assembled without them.
    if (std::FILE* file = OpenEventsFromSetting(path, error)) {
        events = std::make_unique<EventStream>(file);
        eventingOp = std::make_unique<EventingOperator>(*progress, line, *events);
        beneath = eventingOp.get();
        eventingWindow = std::make_unique<EventingWindow>(window, package, *eventingOp);
        runWindow = eventingWindow.get();
    } else if (!error.empty()) {
        std::fprintf(stderr, "events not written to %s: %s\n", path.c_str(), error.c_str());
    }
    // Outermost, so a question answered for nobody reaches the layers beneath as ordinary log
    // text. The flag is held by reference and must live as long as coreOp.
    coreOp = std::make_unique<UnattendedOperator>(*beneath, unattended);
    run = std::make_unique<RunContext>(*coreOp, line, state.link, package, environment,
                                       state.session, state.run, *runWindow);
}

void Session::Disassemble() {
    run.reset();
    coreOp.reset();
    eventingWindow.reset();
    eventingOp.reset();
    events.reset();
    progress.reset();
}

void Session::ReadCommandLine() {
    // Starts from defaults, so RestoreDefaults and FullAuto stay at theirs until
    // TakeUnattendedOptions copies them.
    state.session = SessionState{};
    commandLine = ParseCommandLine(environment.arguments);
    state.session.PortGiven = commandLine.portGiven;
    state.session.PortNumber = commandLine.portNumber;
    if (UnattendedRun()) state.session.AutoMode = true;
}

void Session::ListPrograms(ProgramListing listing) {
    if (listing == ProgramListing::Now) {
        ReadFiles(package, environment, *coreOp);
    } else {
        ReadFilesBehind(package, environment, *coreOp);
    }
}

void Session::LoadFirstProgram() {
    state.run.ChosenProgram = 0;
    package.ProgramIndex = 1;
    OpenFile(package, environment, *coreOp, "", 0);
    // Comes last, so the run looks at the package state OpenFile has left behind.
    run->LoadedProgramChanged();
}

void Session::TakeUnattendedOptions() {
    state.session.AutoMode = true;
    state.session.RestoreDefaults = commandLine.restoreDefaults;
    state.session.FullAuto = commandLine.fullAuto;
}

std::string Session::CommandLinePort() const {
    return PortName(state.session.PortNumber);
}

void Session::RunAndReport(bool showProgress) {
    if (eventingOp) eventingOp->RunStarted();
    // The isp:: is needed: inside the class the plain name finds this member, which takes other
    // arguments.
    isp::RunAndReport(*run, *progress, ProcessRunOutputs(showProgress, run->programName));
    // SessionResult is read only now, so the event carries the result of the run just made.
    if (eventingOp) eventingOp->RunEnded(state.session.SessionResult);
}

void Session::AdviseAfterUnattendedRun(const std::function<void()>& finishLog) {
    const SessionState& session = state.session;
    const std::string port = PortName(session.PortNumber);
    // How an operator reaches a device that no longer runs its firmware.
    const char* restartMode =
        "restart mode (isp RST, then Program; switch the device off and on when the log says so)";
    RunPhase phase = RunPhase::Entry;
    const bool lastPhaseKnown = run->report.LastPhase(phase);
    // Result 4 alone is not enough: the last phase must be known and lie from Erase to Verify. The
    // comparison relies on the order of the RunPhase values.
    const bool notWhole = session.SessionResult == 4 && lastPhaseKnown &&
                          phase >= RunPhase::Erase && phase <= RunPhase::Verify;
    if (session.SessionResult != 3 && !notWhole) return;
    // The run is over: its last log line goes out first, so the advice
    // follows what it is about.
    if (finishLog) finishLog();
    std::fflush(stdout);
    // Standard error as the system gives it: a window program on Windows
    // has no C stream behind it unless it was started from a console.
    if (session.SessionResult == 3) {
        platform::WriteStandardError("isp: no device entered ISP mode on " + port +
                                     ": check the cable and the power; a device whose last "
                                     "update was interrupted starts only in " +
                                     restartMode + "\n");
    } else {
        platform::WriteStandardError(
            "isp: the update on " + port +
            " ended while the device's memory was being written, so its program may not be "
            "whole: run isp again; if the device does not answer, use " +
            restartMode + "\n");
    }
}

std::future<DescrambleCache> DescrambleWhileStarting(const PackageEnvironment& environment) {
    // The environment is captured by reference and must outlive the task. The cache belongs to the
    // task until the future hands it over, so it needs no lock. Destroying the future early waits
    // for the task to end.
    return std::async(std::launch::async, [&environment] {
        DescrambleCache cache;
        cache.Prepare(StoredPrograms(environment));
        return cache;
    });
}

}  // namespace isp
