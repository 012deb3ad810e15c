#include "platform/arguments.h"

#include <windows.h>
// windows.h first: CommandLineToArgvW needs its types.
#include <shellapi.h>

#include "win32/text_utf16.h"

namespace isp::platform {

std::vector<std::string> Arguments(int argc, const char* const* argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr || count != argc) {
        // Not the command line main saw: keep argv rather than guess.
        if (wide) ::LocalFree(wide);
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(Utf8Of(wide[i]));
    ::LocalFree(wide);
    return args;
}

}  // namespace isp::platform
