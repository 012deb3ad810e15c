/*
 * Converts text between UTF-8 and UTF-16 and turns system error codes into messages. Each
 * conversion calls Windows twice, first for the size and then to fill a string of that size. Empty
 * input and a failed size query both give an empty string.
 */
#include "win32/text_utf16.h"

#include <windows.h>

namespace isp::platform {

std::wstring Utf16Of(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    // With an explicit length no NUL is counted, so n is exactly the string's size.
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], n);
    return wide;
}

std::string Utf8Of(const wchar_t* utf16, std::size_t length) {
    if (length == 0) return std::string();
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16, static_cast<int>(length), nullptr, 0,
                                        nullptr, nullptr);
    std::string text(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, utf16, static_cast<int>(length), &text[0], n, nullptr,
                              nullptr);
    return text;
}

std::string Utf8Of(const std::wstring& utf16) {
    return Utf8Of(utf16.data(), utf16.size());
}

std::string ErrorText(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // A code without a system message still gives text: 99999 would read "error 99999".
    std::string text = n ? Utf8Of(buffer, n) : "error " + std::to_string(code);
    // FormatMessageW allocated the buffer, so it is freed here, after the copy.
    if (buffer) ::LocalFree(buffer);
    // System messages usually end in a full stop and a line break, which would break up a caller's
    // line.
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

}  // namespace isp::platform
