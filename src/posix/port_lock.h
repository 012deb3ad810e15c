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

// Which of the three checks kept a port from this process, and the process
// that holds it where that can be told (0 when it cannot).
struct PortRefusal {
    enum class By { kNone, kFlock, kExclusive, kLockFile };
    By by = By::kNone;
    int pid = 0;
};

class PortLock {
  public:
    PortLock() = default;
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;
    ~PortLock() { Release(); }

    // Takes the port open on fd (opened from devicePath) for this process;
    // false when another program holds it.  lockDir may be empty (no lock files).
    bool Acquire(int fd, const std::string& devicePath, const std::string& lockDir);
    // Why the last Acquire returned false; By::kNone after one that succeeded.
    const PortRefusal& Refusal() const { return refusal_; }
    // Gives the port back; fd stays open.  Safe to call when nothing is held.
    void Release();

  private:
    int fd_ = -1;
    std::string lockFile_;
    PortRefusal refusal_;
};

// Makes the UUCP lock file at path for this process; false only when a live
// process other than this one holds it (stale files are replaced, and an
// unwritable lock directory is no reason to refuse the port).  When it
// refuses and holder is given, *holder is the live owner's process number.
bool ClaimLockFile(const std::string& path, int* holder = nullptr);

// The process number in a UUCP lock file (ten-character ASCII or the old
// four-byte binary form); 0 when it cannot be read or is not a regular file
// (a link or a FIFO another user planted there).
int LockFileOwner(const std::string& path);

// The live process other than this one that holds a flock on the file open
// on fd, as /proc/locks tells it; 0 when none is known.
int FlockHolder(int fd);

// The one process other than this one that has the device open, found
// through /proc/<pid>/fd (only the processes this user may look into); 0 when
// there is none or more than one, so that no bystander is blamed.
int OtherProcessWithOpen(const std::string& devicePath);

// The program name of a process (/proc/<pid>/comm); empty when unknown.
std::string ProgramName(int pid);

}  // namespace isp::serial
