#include "qt_app/qt_application.h"

#include <QApplication>
#include <QSocketNotifier>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "platform/stop_signals.h"

namespace isp {

IspApplication::IspApplication(PackageEnvironment env, std::FILE* mirror)
    : WindowSession(std::move(env)) {
    // The forms in their order of creation: the main window, the port dialog
    // (whose creation lists the ports), the choice and card address dialogs.
    window = std::make_unique<MainWindow>(state, package);
    // The application's dialogs carry the window's icon too.
    QApplication::setWindowIcon(window->windowIcon());
    op = std::make_unique<WindowOperator>(state, *window, mirror);
    portDialog = std::make_unique<PortDialog>(*op, window.get());
    portControls = std::make_unique<QtPortDialogControls>(
        *portDialog, [this] { return window->TakeTypedAhead(); });
    choice = std::make_unique<ChoiceDialog>(window.get());
    address = std::make_unique<CardAddressDialog>(window.get());
    op->SetDialogs(choice.get(), address.get());
    Assemble(*op, window->Rules(), *portControls);
}

IspApplication::~IspApplication() {
    Disassemble();
    address.reset();
    choice.reset();
    portControls.reset();
    portDialog.reset();
    op.reset();
    window.reset();
}

void IspApplication::RunMessageLoop() {
    QApplication::exec();
}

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
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    if (qpa && (std::string(qpa) == "offscreen" || std::string(qpa) == "minimal")) {
        qInstallMessageHandler(QuietMessages);
        // Without a desktop nothing needs GLib's main loop, and Qt's own one
        // costs less for each wait of a run: adding and removing the port's
        // watch does not wake it.
        if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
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
    std::unique_ptr<QSocketNotifier> signalNotifier;
    if (platform::InstallStopSignals()) {
        signalNotifier =
            std::make_unique<QSocketNotifier>(platform::StopHandle(), QSocketNotifier::Read);
        QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, [&isp] {
            platform::ClearStopHandle();
            isp.window->QuitApplication();
        });
    }

    // The log mirror on standard output is a convenience: a reader that goes
    // away (isp 7 FULLAUTO | head) must not kill a run in the middle of
    // writing a device.  Writes to it then fail quietly.
    platform::IgnoreClosedOutput();

    const QString platformName = QGuiApplication::platformName();
    isp.headless =
        platformName == QLatin1String("offscreen") || platformName == QLatin1String("minimal");
    isp.window->statusLog->SetDeferredRepaint(isp.headless);
    isp.op->SetHeadless(isp.headless);
    isp.Start();
    return isp.Exec();
}

}  // namespace isp
