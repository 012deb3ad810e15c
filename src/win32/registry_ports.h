// The serial ports Windows lists in its registry: the string values of
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM (PortEnvironment's
// portListRegistryKey), each a device name such as COM7.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace isp::serial {

// The string data of every value of root\subKey, unsorted, read only;
// values that hold no string are skipped.  Empty when the key does not open.
std::vector<std::string> RegistryPortNames(HKEY root, const wchar_t* subKey);

// Splits "HKCU\sub\key" into its root and the rest; HKLM when no root is named.
HKEY RegistryRootOf(const std::string& key, std::string& rest);

}  // namespace isp::serial
