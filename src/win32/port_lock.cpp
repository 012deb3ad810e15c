#include "serial/port_lock.h"

#include <windows.h>

#include "win32/handle_int.h"
#include "win32/text_utf16.h"

namespace isp::serial {

namespace {

// The port's name in the device namespace path, upper case: "\\.\com7"
// and "\\.\COM7" are one port.
std::wstring LockName(const std::string& devicePath) {
    std::string name = devicePath.substr(devicePath.find_last_of('\\') + 1);
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return L"Global\\isp-serial-port-" + platform::Utf16Of(name);
}

}  // namespace

// Windows itself opens a COM port for one program at a time (the open asks
// for no sharing).  wine does not keep a second process off a serial device,
// so each isp also holds a named object for its port while the port is open:
// one that exists already means another isp has the port.  The system drops
// it with the last handle, also when a process ends without closing.
// fd_ holds the object's handle (a kernel handle fits an int).
bool PortLock::Acquire(int, const std::string& devicePath, const std::string&) {
    Release();
    refusal_ = PortRefusal{};
    HANDLE object = ::CreateMutexW(nullptr, FALSE, LockName(devicePath).c_str());
    if (object == nullptr) return true;  // no object to be had: the open alone decides
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(object);
        refusal_.by = PortRefusal::By::kLockFile;
        return false;
    }
    fd_ = platform::IntOf(object);
    return true;
}

void PortLock::Release() {
    if (fd_ != -1) ::CloseHandle(platform::HandleOf(fd_));
    fd_ = -1;
}

}  // namespace isp::serial
