/*
 * Lists port names from string values in the registry. DiscoverPorts splits the configured key
 * text into a root and a subkey, and RegistryPortNames opens that subkey and returns its string
 * data as UTF-8. An empty setting, a key that does not open and a key without usable values all
 * give an empty list.
 */
#include "serial/port_discovery.h"

#include <vector>

#include "win32/registry_ports.h"
#include "win32/text_utf16.h"

namespace isp::serial {

std::vector<std::string> RegistryPortNames(HKEY root, const wchar_t* subKey) {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    DWORD count = 0, longestName = 0, longestData = 0;
    if (::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                           &longestName, &longestData, nullptr, nullptr) == ERROR_SUCCESS) {
        std::vector<wchar_t> name(longestName + 1);
        std::vector<BYTE> data(longestData + sizeof(wchar_t));
        for (DWORD i = 0; i < count; ++i) {
            // Each call overwrites both sizes with what it stored, so they are set afresh for
            // every value.
            DWORD nameLength = static_cast<DWORD>(name.size());
            DWORD dataSize = static_cast<DWORD>(data.size() - sizeof(wchar_t));
            DWORD type = 0;
            // A value that has outgrown the buffers since they were sized fails here and is passed
            // over.
            if (::RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(),
                                &dataSize) != ERROR_SUCCESS ||
                type != REG_SZ)
                continue;
            // Registry strings need not end in a NUL; the length counts.
            std::size_t chars = dataSize / sizeof(wchar_t);
            // COM7 stored with its NUL is 10 bytes, so 5 characters, trimmed to 4.
            const wchar_t* text = reinterpret_cast<const wchar_t*>(data.data());
            while (chars > 0 && text[chars - 1] == L'\0') --chars;
            if (chars > 0) names.push_back(platform::Utf8Of(text, chars));
        }
    }
    ::RegCloseKey(key);
    return names;
}

HKEY RegistryRootOf(const std::string& key, std::string& rest) {
    struct Root {
        const char* prefix;
        HKEY root;
    };
    for (const Root& r : {Root{"HKLM\\", HKEY_LOCAL_MACHINE}, Root{"HKCU\\", HKEY_CURRENT_USER}}) {
        const std::string prefix = r.prefix;
        // A key shorter than the prefix does not match, so substr stays in range.
        if (key.compare(0, prefix.size(), prefix) == 0) {
            rest = key.substr(prefix.size());
            return r.root;
        }
    }
    rest = key;
    return HKEY_LOCAL_MACHINE;
}

std::vector<std::string> DiscoverPorts(const PortEnvironment& env) {
    if (env.portListRegistryKey.empty()) return {};
    std::string key;
    const HKEY root = RegistryRootOf(env.portListRegistryKey, key);
    return RegistryPortNames(root, platform::Utf16Of(key).c_str());
}

}  // namespace isp::serial
