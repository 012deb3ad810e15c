#include "window/window_start.h"

#include <cstdio>

#include "platform/standard_streams.h"

namespace isp {

void AdviseAfterUnattendedRun(const WindowProgram& program) {
    const SessionState& session = program.state.session;
    const std::string port = PortName(session.PortNumber);
    // How an operator reaches a device that no longer runs its firmware.
    const char* restartMode =
        "restart mode (isp RST, then Program; switch the device off and on when the log says so)";
    RunPhase phase = RunPhase::Entry;
    const bool lastPhaseKnown = program.run.report.LastPhase(phase);
    const bool notWhole = session.SessionResult == 4 && lastPhaseKnown &&
                          phase >= RunPhase::Erase && phase <= RunPhase::Verify;
    if (session.SessionResult != 3 && !notWhole) return;
    // The run is over: its last log line goes out first, so the advice
    // follows what it is about.
    if (program.finishLog) program.finishLog();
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

CommandLine StartWindowProgram(WindowProgram& p, bool headless) {
    p.window.PrepareLog();
    p.window.ShowWindow();

    p.state.session = SessionState{};
    const CommandLine commandLine = ParseCommandLine(p.environment.arguments);
    p.state.session.PortGiven = commandLine.portGiven;
    p.state.session.PortNumber = commandLine.portNumber;
    // An unattended command line asks nothing from the start: a device choice
    // while the package is read counts as cancelled.
    if (commandLine.startRun && commandLine.unattended) p.state.session.AutoMode = true;

    p.window.HideOpenButton();

    ReadFiles(p.package, p.environment, p.coreOp);
    p.window.ShowProgramInfo();
    p.state.run.ChosenProgram = 0;
    p.package.ProgramIndex = 1;
    OpenFile(p.package, p.environment, p.coreOp, "", 0);
    p.run.LoadedProgramChanged();
    p.window.ShowProgramInfo();

    if (!p.package.LoadedPath.empty()) {
        p.window.AllEnable();
        if (commandLine.startRun) {
            if (commandLine.unattended) {
                p.window.DisableWindow();  // no mouse or keyboard input
                p.state.session.AutoMode = true;
                p.state.session.RestoreDefaults = commandLine.restoreDefaults;
                p.state.session.FullAuto = commandLine.fullAuto;
            }
            p.port.SetChosenPort(PortName(p.state.session.PortNumber));
            p.window.IprogramClick();
            if (commandLine.unattended) AdviseAfterUnattendedRun(p);
        }
        // The command line's port serves the first run only.
        p.port.ForgetPort();
    } else {
        p.window.AllDisable(true);
        p.state.session.SessionResult = 1;
        if (commandLine.endOnLoadFailure) p.window.QuitApplication();
    }
    // Nobody can close a window that is not displayed.
    if (headless && commandLine.unattended && !p.state.QuitRequested) p.window.QuitApplication();
    return commandLine;
}

}  // namespace isp
