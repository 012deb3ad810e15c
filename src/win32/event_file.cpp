#include "platform/event_file.h"

#include <windows.h>

#include "win32/text_utf16.h"

namespace isp::platform {

// A file or a named pipe (\\.\pipe\NAME) alike: _wfopen opens both.
std::FILE* OpenEventFile(const std::string& path, std::string& error) {
    std::FILE* file = _wfopen(Utf16Of(path).c_str(), L"ab");
    if (!file) error = ErrorText(::GetLastError());
    return file;
}

}  // namespace isp::platform
