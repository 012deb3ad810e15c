#include "platform/event_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cwchar>

#include "win32/text_utf16.h"

namespace isp::platform {

namespace {

// A path in the local pipe namespace, \\.\pipe\NAME (either slash, any case).
bool IsPipePath(const std::wstring& path) {
    if (path.size() <= 9) return false;
    for (std::size_t i : {0u, 1u, 3u, 8u})
        if (path[i] != L'\\' && path[i] != L'/') return false;
    return path[2] == L'.' && _wcsnicmp(path.c_str() + 4, L"pipe", 4) == 0;
}

// A named pipe is opened as a client for writing, as it is (no creation, no
// seek to an end a pipe does not have), then given to the C runtime.
std::FILE* OpenPipe(const std::wstring& path, std::string& error) {
    const HANDLE pipe =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        error = ErrorText(::GetLastError());
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(pipe), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(pipe);
        error = "no descriptor for the pipe";
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (!file) {
        _close(fd);
        error = "no stream for the pipe";
    }
    return file;
}

}  // namespace

// A file is appended to; a named pipe (\\.\pipe\NAME) that its reader has
// made is written as it comes.
std::FILE* OpenEventFile(const std::string& path, std::string& error) {
    const std::wstring wide = Utf16Of(path);
    if (IsPipePath(wide)) return OpenPipe(wide, error);
    std::FILE* file = _wfopen(wide.c_str(), L"ab");
    if (!file) error = ErrorText(::GetLastError());
    return file;
}

}  // namespace isp::platform
