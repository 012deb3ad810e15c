#include "qt_app/qt_application.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <cstdlib>
#include <future>

#include "qt_app/dialog_port_choice.h"

namespace isp {

IspApplication::IspApplication(PackageEnvironment env, std::FILE* mirror)
    : WindowSession(std::move(env)) {
    // The forms in their order of creation: the main window, the port dialog
    // (whose creation lists the ports), the choice and card address dialogs.
    window = std::make_unique<MainWindow>(state, package);
    op = std::make_unique<WindowOperator>(state, *window, mirror);
    portDialog = std::make_unique<serial::PortDialog>(*op, window.get());
    port = std::make_unique<DialogPortChoice>(*portDialog);
    portView = std::make_unique<DialogPortView>(*portDialog);
    choice = std::make_unique<ChoiceDialog>(window.get());
    address = std::make_unique<CardAddressDialog>(window.get());
    op->SetDialogs(choice.get(), address.get());
    Assemble(*op, window->Rules(), *port, *portView, portDialog->Port(),
             [this] { op->FinishLog(); });
}

IspApplication::~IspApplication() {
    Disassemble();
    address.reset();
    choice.reset();
    portView.reset();
    port.reset();
    portDialog.reset();
    op.reset();
    window.reset();
}

int IspApplication::Exec() {
    if (!state.QuitRequested) QApplication::exec();
    op->FinishLog();
    return state.session.SessionResult;
}

namespace {

// Write end of the pipe that turns a termination signal into a request to end.
int gSignalPipe = -1;

void OnTerminationSignal(int) {
    if (gSignalPipe >= 0) {
        const char byte = 1;
        ssize_t written = ::write(gSignalPipe, &byte, 1);
        (void)written;
    }
}

}  // namespace

namespace {

// Without a display, Qt's own notes about the missing desktop (no runtime
// folder, no window raising) are noise in a production log; its errors stay.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) return;
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

}  // namespace

int RunIsp(int argc, const char* const* argv) {
    // Without a display (a production-line machine, a service) the window is
    // drawn off screen, so unattended runs work there too.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
        !std::getenv("WAYLAND_DISPLAY")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && (std::string(platform) == "offscreen" || std::string(platform) == "minimal")) {
        qInstallMessageHandler(QuietMessages);
        // Without a desktop nothing needs GLib's main loop, and Qt's own one
        // costs less for each wait of a run: adding and removing the port's
        // watch does not wake it.
        setenv("QT_NO_GLIB", "1", 0);
    }
    // The command line is read as given, before Qt takes out options of its own.
    PackageEnvironment environment = PackageEnvironment::ForProcess(argc, argv);
    // The package's programs are descrambled while Qt and the window start;
    // the walk over the package then finds them done.
    std::future<DescrambleCache> descrambled = DescrambleWhileStarting(environment);
    int qtArgc = argc;
    std::vector<char*> qtArgv;
    for (int i = 0; i < argc; ++i) qtArgv.push_back(const_cast<char*>(argv[i]));
    qtArgv.push_back(nullptr);
    QApplication app(qtArgc, qtArgv.data());
    IspApplication isp(environment, stdout);
    isp.package.descrambled = descrambled.get();

    // SIGTERM, SIGINT and SIGHUP ask the application to end, as closing the
    // session does: a run in progress goes on to its end, then the process
    // exits with SessionResult and the log's last line written out.
    int fds[2];
    std::unique_ptr<QSocketNotifier> signalNotifier;
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        gSignalPipe = fds[1];
        signalNotifier = std::make_unique<QSocketNotifier>(fds[0], QSocketNotifier::Read);
        QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, [&isp, fd = fds[0]] {
            char buffer[16];
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
            isp.window->QuitApplication();
        });
        struct sigaction action {};
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        sigset_t handled;
        sigemptyset(&handled);
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
            sigaction(signal, &action, nullptr);
            sigaddset(&handled, signal);
        }
        // A caller may have blocked them until the handler is in place.
        sigprocmask(SIG_UNBLOCK, &handled, nullptr);
    }

    // The log mirror on standard output is a convenience: a reader that goes
    // away (isp 7 FULLAUTO | head) must not kill a run in the middle of
    // writing a device.  Writes to it then fail quietly.
    ::signal(SIGPIPE, SIG_IGN);

    const QString platformName = QGuiApplication::platformName();
    isp.headless =
        platformName == QLatin1String("offscreen") || platformName == QLatin1String("minimal");
    isp.window->statusLog->SetDeferredRepaint(isp.headless);
    isp.op->SetHeadless(isp.headless);
    isp.Start();
    return isp.Exec();
}

}  // namespace isp
