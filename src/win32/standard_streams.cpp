#include "platform/standard_streams.h"

#include <windows.h>

#include "win32/text_utf16.h"

namespace isp::platform {

namespace {

// A console window, not a file or a pipe: only a console answers
// GetConsoleMode.
bool IsConsole(DWORD which) {
    DWORD mode = 0;
    HANDLE handle = ::GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

}  // namespace

bool StandardInputIsTerminal() {
    return IsConsole(STD_INPUT_HANDLE);
}

bool StandardErrorIsTerminal() {
    return IsConsole(STD_ERROR_HANDLE);
}

int StandardErrorColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

// A console takes the text as UTF-16, whatever its code page; a file or a
// pipe gets the UTF-8 bytes as they are.
void WriteStandardError(const std::string& text) {
    HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty()) return;
    DWORD mode = 0;
    if (::GetConsoleMode(handle, &mode)) {
        const std::wstring wide = Utf16Of(text);
        std::size_t done = 0;
        while (done < wide.size()) {
            DWORD n = 0;
            if (!::WriteConsoleW(handle, wide.data() + done, static_cast<DWORD>(wide.size() - done),
                                 &n, nullptr) ||
                n == 0)
                return;
            done += n;
        }
        return;
    }
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD n = 0;
        if (!::WriteFile(handle, text.data() + done, static_cast<DWORD>(text.size() - done), &n,
                         nullptr) ||
            n == 0)
            return;  // a reader that went away: the line is not needed
        done += n;
    }
}

}  // namespace isp::platform
