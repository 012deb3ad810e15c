// The names of the resources of isp.exe (resources.rc), for the resource
// compiler and for the code that loads them.
#pragma once

// The version record.
#define ISP_VERSION_RESOURCE 1

#ifndef RC_INVOKED
namespace isp::win32app {

// The program's own icon: the first icon group of the program, so Explorer
// shows it (named groups come before numbered ones, in name order, and this
// name sorts before the tool-bar pictures').
inline constexpr wchar_t kApplicationIcon[] = L"APPICON";

// The tool-bar pictures, each an icon group under its own name.
inline constexpr const char* kToolBarIcons[] = {"IA_OPEN", "IA_PROG", "IA_STOP",
                                                "II_OPEN", "II_PROG", "II_STOP"};

}  // namespace isp::win32app
#endif
