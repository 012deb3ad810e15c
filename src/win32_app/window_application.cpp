#include "win32_app/window_application.h"

#include "platform/standard_streams.h"

namespace isp::win32app {

WindowApplication::WindowApplication(PackageEnvironment env, std::FILE* mirror)
    : WindowSession(std::move(env)) {
    // The window first, then the port dialog (whose creation lists the
    // ports), as the Linux window makes its forms.
    window = std::make_unique<MainWindow>(state, package);
    created_ = window->Create();
    op = std::make_unique<WindowOperator>(state, *window, mirror);
    portDialog = std::make_unique<PortDialog>(*op);
    portControls = std::make_unique<Win32PortDialogControls>(*portDialog, *window);
    Assemble(*op, window->Rules(), *portControls);
}

WindowApplication::~WindowApplication() {
    Disassemble();
    portControls.reset();
    portDialog.reset();
    op.reset();
    window.reset();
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
    // A Windows desktop always shows the window: the session is never headless.
    isp.Start();
    return isp.Exec();
}

}  // namespace isp::win32app
