// "No sharing" for an opened tty.  Serial programs on Linux keep each other
// off a port in three ways, and root passes TIOCEXCL, so all three are checked:
//  - flock(LOCK_EX | LOCK_NB) on the device (pyserial, picocom, this tool);
//  - the exclusive mode of the tty (TIOCEXCL, screen and most terminal
//    programs), which is read back with TIOCGEXCL because root may open it;
//  - the UUCP lock file LCK..<device> with the holder's process number
//    (minicom and other lockdev users); stale files of dead processes are
//    ignored.
// The tool then holds all three until the port is closed; the kernel drops
// the flock and the exclusive mode by itself when the process ends.
#pragma once

#include <string>

namespace isp::serial {

class PortLock {
  public:
    PortLock() = default;
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;
    ~PortLock() { Release(); }

    // Takes the port open on fd (opened from devicePath) for this process;
    // false when another program holds it.  lockDir may be empty (no lock files).
    bool Acquire(int fd, const std::string& devicePath, const std::string& lockDir);
    // Gives the port back; fd stays open.  Safe to call when nothing is held.
    void Release();

  private:
    int fd_ = -1;
    std::string lockFile_;
};

// Makes the UUCP lock file at path for this process; false only when a live
// process other than this one holds it (stale files are replaced, and an
// unwritable lock directory is no reason to refuse the port).
bool ClaimLockFile(const std::string& path);

// The process number in a UUCP lock file (ten-character ASCII or the old
// four-byte binary form); 0 when it cannot be read.
int LockFileOwner(const std::string& path);

}  // namespace isp::serial
