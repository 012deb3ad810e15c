// The serial ports Windows lists in its registry: the string values of
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM, each a device name such
// as COM7.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace isp::serial {

constexpr const wchar_t* kSerialCommKey = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

// The string data of every value of root\subKey, unsorted, read only;
// values that hold no string are skipped.  Empty when the key does not open.
std::vector<std::string> RegistryPortNames(HKEY root, const wchar_t* subKey);

}  // namespace isp::serial
