// The adapter latency on Windows: the FTDI driver keeps its timer in the
// port's registry parameters (LatencyTimer, in ms, beside PortName under the
// device's "Device Parameters" key).  The tool only reads it: where it is
// above 1 ms, the operator is told once what it costs and where to change it.
#include "serial/port_latency.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <vector>

#include "win32/registry_ports.h"
#include "win32/text_utf16.h"

namespace isp::serial {

namespace {

std::vector<std::string> SubKeys(HKEY root, const std::string& key) {
    std::vector<std::string> names;
    HKEY handle = nullptr;
    if (::RegOpenKeyExW(root, platform::Utf16Of(key).c_str(), 0, KEY_READ, &handle) !=
        ERROR_SUCCESS)
        return names;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = 256;
        if (::RegEnumKeyExW(handle, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.push_back(platform::Utf8Of(name, length));
    }
    ::RegCloseKey(handle);
    return names;
}

// A string value of root\key, or empty.
std::string StringValue(HKEY root, const std::string& key, const wchar_t* value) {
    wchar_t data[64] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    if (::RegGetValueW(root, platform::Utf16Of(key).c_str(), value, RRF_RT_REG_SZ, &type, data,
                       &size) != ERROR_SUCCESS)
        return {};
    std::size_t chars = size / sizeof(wchar_t);
    while (chars > 0 && data[chars - 1] == L'\0') --chars;
    return platform::Utf8Of(data, chars);
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

// The "Device Parameters" key whose PortName is the port's name, as
// "HKLM\...\<device id>\<instance>\Device Parameters"; empty when the port
// is not one of the driver's (wine's, on-board, other chips).
std::string LatencyTimerPath(const PortEnvironment& env, const std::string& name,
                             const std::string&) {
    if (env.adapterRegistryKey.empty()) return {};
    std::string base;
    const HKEY root = RegistryRootOf(env.adapterRegistryKey, base);
    const std::string prefix = root == HKEY_CURRENT_USER ? "HKCU\\" : "HKLM\\";
    for (const std::string& device : SubKeys(root, base))
        for (const std::string& instance : SubKeys(root, base + "\\" + device)) {
            const std::string key = base + "\\" + device + "\\" + instance + "\\Device Parameters";
            if (SameName(StringValue(root, key, L"PortName"), name)) return prefix + key;
        }
    return {};
}

// The LatencyTimer value (a DWORD) of such a key, or -1.
int ReadLatencyTimer(const std::string& path) {
    std::string key;
    const HKEY root = RegistryRootOf(path, key);
    DWORD ms = 0;
    DWORD size = sizeof ms;
    if (::RegGetValueW(root, platform::Utf16Of(key).c_str(), L"LatencyTimer", RRF_RT_REG_DWORD,
                       nullptr, &ms, &size) != ERROR_SUCCESS)
        return -1;
    return ms > 1000 ? 1000 : static_cast<int>(ms);
}

std::string LatencyLogLine(int ms) {
    return "Adapter latency " + std::to_string(ms) +
           " ms: update up to a third slower; fix: Device Manager";
}

std::string LatencyWarning(const std::string& portLabel, int ms) {
    const std::string t = std::to_string(ms);
    return portLabel + ": the adapter holds received bytes up to " + t +
           " ms (its latency timer), so every exchange waits up to " + t +
           " ms longer and an update takes up to a third longer; to fix it for good, open the "
           "port in Device Manager, Port Settings, Advanced, and set \"Latency Timer (msec)\" "
           "to 1";
}

void WarnOnStandardError(const std::string& warning) {
    std::fputs(("isp: " + warning + "\n").c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace isp::serial
