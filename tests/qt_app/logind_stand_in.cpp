// A stand-in for systemd-logind on a private bus, for the window's tests:
// owns org.freedesktop.login1, answers Inhibit with a fresh descriptor and
// prints one line per lock taken ("take sleep block") and let go ("release
// sleep", when the holder closed its descriptor).  Usage:
//   logind_stand_in BUS-ADDRESS     (prints "ready" once it owns the name)
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QSocketNotifier>
#include <cstdio>

class Manager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

  public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode) {
        (void)who;
        (void)why;
        Say("take " + what + " " + mode);
        int ends[2];
        if (::pipe(ends) != 0) return QDBusUnixFileDescriptor();
        // The holder's copy is the write end; its close shows as the end
        // of the read end once the answer's own copy is gone too.
        auto* notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, notifier, what, ends] {
            char byte;
            if (::read(ends[0], &byte, 1) > 0) return;
            Say("release " + what);
            notifier->setEnabled(false);
            ::close(ends[0]);
        });
        QDBusUnixFileDescriptor answer(ends[1]);  // a copy of its own
        ::close(ends[1]);
        return answer;
    }

  private:
    static void Say(const QString& line) {
        std::printf("%s\n", line.toLatin1().constData());
        std::fflush(stdout);
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) return 2;
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLatin1(argv[1]), "stand-in");
    Manager manager;
    if (!bus.isConnected() || !bus.registerService("org.freedesktop.login1") ||
        !bus.registerObject("/org/freedesktop/login1", &manager, QDBusConnection::ExportAllSlots))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "logind_stand_in.moc"
