#include "win32app/window_application.h"

#include "platform/standard_streams.h"
#include "run/reported_run.h"
#include "window/window_start.h"

namespace isp::win32app {

WindowApplication::WindowApplication(PackageEnvironment env, std::FILE* mirror)
    : environment(std::move(env)) {
    // The window first, then the port dialog (whose creation lists the
    // ports), as the Linux window makes its forms.
    window = std::make_unique<MainWindow>(state, package);
    created_ = window->Create();
    op = std::make_unique<WindowOperator>(state, *window, mirror);
    portDialog = std::make_unique<PortDialog>(*op);
    port = std::make_unique<DialogPortChoice>(*portDialog);
    portView = std::make_unique<DialogPortView>(*portDialog, *window);
    window->Rules().SetPortChoice(port.get());
    progress = std::make_unique<TerminalProgress>(*op);
    coreOp = std::make_unique<UnattendedOperator>(*progress, state.session.AutoMode);
    runHost = std::make_unique<WindowRunHost>(state, window->Rules(), *portView);
    run = std::make_unique<RunContext>(*coreOp, portDialog->Port(), state.link, package,
                                       environment, state.session, state.run, *runHost);
    // Only an unattended run gets the progress line: an operator watches the
    // window.
    window->Rules().SetProgrammingRun([this] {
        RunAndReport(*run, *progress, ProcessRunOutputs(state.session.AutoMode, run->programName));
    });
}

WindowApplication::~WindowApplication() {
    run.reset();
    runHost.reset();
    coreOp.reset();
    progress.reset();
    window->Rules().SetPortChoice(nullptr);
    portView.reset();
    port.reset();
    portDialog.reset();
    op.reset();
    window.reset();
}

void WindowApplication::Start() {
    WindowProgram parts{state, package,         environment, *coreOp,
                        *run,  window->Rules(), *port,       [this] { op->FinishLog(); }};
    // A Windows desktop always shows the window.
    commandLine = StartWindowProgram(parts, false);
}

int WindowApplication::Exec() {
    if (!state.QuitRequested) window->RunMessageLoop();
    op->FinishLog();
    return state.session.SessionResult;
}

int RunWindowProgram(int argc, const char* const* argv) {
    PackageEnvironment environment = PackageEnvironment::ForProcess(argc, argv);
    // The package's programs are descrambled while the window starts; the
    // walk over the package then finds them done.
    std::future<DescrambleCache> descrambled = DescrambleWhileStarting(environment);
    WindowApplication isp(environment, stdout);
    isp.package.descrambled = descrambled.get();
    if (!isp.Created()) {
        platform::WriteStandardError("isp: the window cannot be made on this desktop\n");
        return 1;
    }
    isp.Start();
    return isp.Exec();
}

}  // namespace isp::win32app
