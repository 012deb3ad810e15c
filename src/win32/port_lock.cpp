#include "win32/port_lock.h"

#include "win32/text_utf16.h"

namespace isp::serial {

namespace {

// wine's ntdll exports wine_get_version; Windows' does not.
bool RunningUnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The port's name in the device namespace path, upper case: "\\.\com7"
// and "\\.\COM7" are one port.  "Local\": the session's own namespace, the
// one every process of a wine prefix shares.
std::wstring LockName(const std::string& devicePath) {
    std::string name = devicePath.substr(devicePath.find_last_of('\\') + 1);
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return L"Local\\isp-serial-port-" + platform::Utf16Of(name);
}

}  // namespace

bool PortLock::Acquire(const std::string& devicePath) {
    Release();
    if (!RunningUnderWine()) return true;  // the open without sharing keeps others off
    HANDLE object = ::CreateMutexW(nullptr, FALSE, LockName(devicePath).c_str());
    if (object == nullptr) return true;  // no object to be had: the open alone decides
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(object);
        return false;
    }
    object_ = object;
    return true;
}

void PortLock::Release() {
    if (object_ != nullptr) ::CloseHandle(object_);
    object_ = nullptr;
}

}  // namespace isp::serial
