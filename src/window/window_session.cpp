#include "window/window_session.h"

#include <cstdio>

#include "platform/standard_streams.h"
#include "shell/reported_run.h"

namespace isp {

WindowSession::WindowSession(PackageEnvironment env) : environment(std::move(env)) {}

WindowSession::~WindowSession() {
    Disassemble();
}

void WindowSession::Assemble(Operator& windowOp, MainWindowRules& window, PortChoice& port,
                             PortDialogView& portDialog, SerialLine& line,
                             std::function<void()> finishLog) {
    window_ = &window;
    port_ = &port;
    finishLog_ = std::move(finishLog);
    window.SetPortChoice(&port);
    progress = std::make_unique<TerminalProgress>(windowOp);
    coreOp = std::make_unique<UnattendedOperator>(*progress, state.session.AutoMode);
    runHost = std::make_unique<WindowRunHost>(state, window, portDialog);
    run = std::make_unique<RunContext>(*coreOp, line, state.link, package, environment,
                                       state.session, state.run, *runHost);
    SetProgrammingRun(nullptr);
}

void WindowSession::Disassemble() {
    run.reset();
    runHost.reset();
    coreOp.reset();
    progress.reset();
    if (window_) {
        window_->SetProgrammingRun(nullptr);
        window_->SetPortChoice(nullptr);
    }
    window_ = nullptr;
    port_ = nullptr;
}

void WindowSession::SetProgrammingRun(ProgrammingRun programmingRun) {
    if (!programmingRun) programmingRun = [this] { RunAndReport(); };
    window_->SetProgrammingRun(std::move(programmingRun));
}

void WindowSession::RunAndReport() {
    // Only an unattended run gets the progress line: an operator watches the
    // window.
    isp::RunAndReport(*run, *progress, ProcessRunOutputs(state.session.AutoMode, run->programName));
}

void WindowSession::AdviseAfterUnattendedRun() {
    const SessionState& session = state.session;
    const std::string port = PortName(session.PortNumber);
    // How an operator reaches a device that no longer runs its firmware.
    const char* restartMode =
        "restart mode (isp RST, then Program; switch the device off and on when the log says so)";
    RunPhase phase = RunPhase::Entry;
    const bool lastPhaseKnown = run->report.LastPhase(phase);
    const bool notWhole = session.SessionResult == 4 && lastPhaseKnown &&
                          phase >= RunPhase::Erase && phase <= RunPhase::Verify;
    if (session.SessionResult != 3 && !notWhole) return;
    // The run is over: its last log line goes out first, so the advice
    // follows what it is about.
    if (finishLog_) finishLog_();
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
    return std::async(std::launch::async, [&environment] {
        DescrambleCache cache;
        cache.Prepare(StoredPrograms(environment));
        return cache;
    });
}

void WindowSession::Start(bool headless) {
    MainWindowRules& window = *window_;
    window.PrepareLog();
    window.ShowWindow();

    state.session = SessionState{};
    commandLine = ParseCommandLine(environment.arguments);
    state.session.PortGiven = commandLine.portGiven;
    state.session.PortNumber = commandLine.portNumber;
    // An unattended command line asks nothing from the start: a device choice
    // while the package is read counts as cancelled.
    if (commandLine.startRun && commandLine.unattended) state.session.AutoMode = true;

    window.HideOpenButton();

    ReadFiles(package, environment, *coreOp);
    window.ShowProgramInfo();
    state.run.ChosenProgram = 0;
    package.ProgramIndex = 1;
    OpenFile(package, environment, *coreOp, "", 0);
    run->LoadedProgramChanged();
    window.ShowProgramInfo();

    if (!package.LoadedPath.empty()) {
        window.AllEnable();
        if (commandLine.startRun) {
            if (commandLine.unattended) {
                window.DisableWindow();  // no mouse or keyboard input
                state.session.AutoMode = true;
                state.session.RestoreDefaults = commandLine.restoreDefaults;
                state.session.FullAuto = commandLine.fullAuto;
            }
            port_->SetChosenPort(PortName(state.session.PortNumber));
            window.ProgramClicked();
            if (commandLine.unattended) AdviseAfterUnattendedRun();
        }
        // The command line's port serves the first run only.
        port_->ForgetPort();
    } else {
        window.AllDisable(true);
        state.session.SessionResult = 1;
        if (commandLine.endOnLoadFailure) window.QuitApplication();
    }
    // Nobody can close a window that is not displayed.
    if (headless && commandLine.unattended && !state.QuitRequested) window.QuitApplication();
}

}  // namespace isp
