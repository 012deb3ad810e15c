// Keeping a second isp off a COM port.  Windows itself opens a COM port for
// one program at a time (the open asks for no sharing), so there the open
// alone decides and no other object is made: a named object would be one
// that another user could make first and so keep every isp off the port.
// wine does not keep a second process off a serial device, so under wine
// each isp also holds a named object for its port, in the session's own
// namespace, while the port is open: one that exists already means another
// isp has the port.  The system drops it with the last handle, also when a
// process ends without closing.
#pragma once

#include <windows.h>

#include <string>

namespace isp::serial {

class PortLock {
  public:
    PortLock() = default;
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;
    ~PortLock() { Release(); }

    // Takes the port at devicePath ("\\.\COM7") for this process; false when
    // another isp holds it.  Outside wine, and where no object can be made,
    // always true: the open alone decides.
    bool Acquire(const std::string& devicePath);
    // Gives the port back.  Safe to call when nothing is held.
    void Release();

  private:
    HANDLE object_ = nullptr;
};

}  // namespace isp::serial
