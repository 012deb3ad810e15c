#include "window/window_session.h"

namespace isp {

WindowSession::WindowSession(PackageEnvironment env) : Session(std::move(env)) {}

WindowSession::~WindowSession() {
    Disassemble();
}

void WindowSession::Assemble(Operator& windowOp, MainWindowRules& window,
                             PortDialogControls& portDialog) {
    window_ = &window;
    port = std::make_unique<DialogPort>(portDialog);
    window.SetPortChoice(port.get());
    runHost = std::make_unique<WindowRunHost>(state, window, *port);
    // The window's run asks nothing of a person while AutoMode is set.
    Session::Assemble(windowOp, portDialog.Port(), *runHost, state.session.AutoMode);
    SetProgrammingRun(nullptr);
}

void WindowSession::Disassemble() {
    Session::Disassemble();
    runHost.reset();
    if (window_) {
        window_->SetProgrammingRun(nullptr);
        window_->SetPortChoice(nullptr);
    }
    window_ = nullptr;
    port.reset();
}

void WindowSession::SetProgrammingRun(ProgrammingRun programmingRun) {
    if (!programmingRun) programmingRun = [this] { RunAndReport(); };
    window_->SetProgrammingRun(std::move(programmingRun));
}

void WindowSession::RunAndReport() {
    // Only an unattended run gets the progress line: an operator watches the
    // window.
    Session::RunAndReport(state.session.AutoMode);
}

void WindowSession::Start() {
    MainWindowRules& window = *window_;
    window.PrepareLog();
    window.ShowWindow();

    ReadCommandLine();
    window.HideOpenButton();

    ListPrograms(ProgramListing::Now);
    window.ShowProgramInfo();
    LoadFirstProgram();
    window.ShowProgramInfo();

    if (!package.LoadedPath.empty()) {
        window.AllEnable();
        if (commandLine.startRun) {
            if (commandLine.unattended) {
                window.DisableInput();  // no mouse or keyboard input
                TakeUnattendedOptions();
            }
            port->SetChosenPort(CommandLinePort());
            window.ProgramClicked();
            if (commandLine.unattended) AdviseAfterUnattendedRun([this] { FinishLog(); });
        }
        // The command line's port serves the first run only.
        port->ForgetPort();
    } else {
        window.AllDisable(true);
        state.session.SessionResult = 1;
        if (commandLine.endOnLoadFailure) window.QuitApplication();
    }
    // Nobody can close a window that is not displayed.
    if (headless && commandLine.unattended && !state.QuitRequested) window.QuitApplication();
}

int WindowSession::Exec() {
    if (!state.QuitRequested) RunMessageLoop();
    FinishLog();
    return state.session.SessionResult;
}

}  // namespace isp
