// Inhibitor locks of systemd-logind, taken over D-Bus: while a lock of kind
// "sleep" is held the PC does not suspend by itself, while one of kind
// "shutdown" is held the session is not ended.  A lock lasts as long as the
// file descriptor logind handed out stays open.
#pragma once

#include <QDBusUnixFileDescriptor>
#include <QString>

namespace isp {

class LogindInhibitor {
  public:
    // The system bus, or the bus at the address in ISP_LOGIND_BUS (tests
    // run their own stand-in for logind there).
    LogindInhibitor();
    ~LogindInhibitor();

    // Takes a lock of kind `what` ("sleep" or "shutdown") in mode "block";
    // true when it is held (also when it was held already).  On failure
    // `reason` says why.
    bool Take(const QString& what, const QString& why, QString& reason);
    // Lets the lock go (closes its descriptor); nothing when none is held.
    void Release(const QString& what);
    bool Held(const QString& what) const;

  private:
    QDBusUnixFileDescriptor& Lock(const QString& what);

    QString busAddress_;
    QDBusUnixFileDescriptor sleepLock_;
    QDBusUnixFileDescriptor shutdownLock_;
};

}  // namespace isp
