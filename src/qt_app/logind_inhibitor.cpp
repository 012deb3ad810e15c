/*
 * Takes and drops logind inhibitor locks, one descriptor per kind. Take asks logind over D-Bus and
 * keeps the returned descriptor in the slot that Lock picks; Release empties the slot, and Held
 * looks whether it has a valid descriptor.
 */
#include "qt_app/logind_inhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariant>

namespace isp {

namespace {

const char* const kConnectionName = "isp-logind";
// logind answers at once; a bus that does not must not hold up the run.
constexpr int kCallTimeoutMs = 3000;

// The system bus connection is Qt's shared one; another address gets a connection under its own
// name, and later calls with that name get the same connection back.
QDBusConnection Bus(const QString& address) {
    if (address.isEmpty()) return QDBusConnection::systemBus();
    return QDBusConnection::connectToBus(address, QString::fromLatin1(kConnectionName));
}

}  // namespace

LogindInhibitor::LogindInhibitor() : busAddress_(qEnvironmentVariable("ISP_LOGIND_BUS")) {}

LogindInhibitor::~LogindInhibitor() {
    // Only the named connection belongs to this class; the shared system bus stays open for other
    // users.
    if (!busAddress_.isEmpty())
        QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnectionName));
}

QDBusUnixFileDescriptor& LogindInhibitor::Lock(const QString& what) {
    return what == QLatin1String("sleep") ? sleepLock_ : shutdownLock_;
}

bool LogindInhibitor::Held(const QString& what) const {
    return (what == QLatin1String("sleep") ? sleepLock_ : shutdownLock_).isValid();
}

bool LogindInhibitor::Take(const QString& what, const QString& why, QString& reason) {
    QDBusUnixFileDescriptor& lock = Lock(what);
    // A second request keeps the lock it has, so one Release is enough however often Take was
    // called.
    if (lock.isValid()) return true;
    QDBusConnection bus = Bus(busAddress_);
    if (!bus.isConnected()) {
        reason = bus.lastError().message();
        if (reason.isEmpty()) reason = QStringLiteral("no D-Bus system bus");
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << what << QStringLiteral("ISP") << why << QStringLiteral("block");
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        reason = reply.errorMessage();
        if (reason.isEmpty()) reason = QStringLiteral("no answer from logind");
        return false;
    }
    lock = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().at(0));
    // The cast gives an invalid descriptor when the reply carries another type, so this catches
    // that case too.
    if (!lock.isValid()) {
        reason = QStringLiteral("logind handed out no lock");
        return false;
    }
    return true;
}

void LogindInhibitor::Release(const QString& what) {
    // The descriptor is closed when its last copy goes.
    Lock(what) = QDBusUnixFileDescriptor();
}

}  // namespace isp
