// The core's texts are UTF-8; Win32's wide calls take and give UTF-16.
#pragma once

#include <string>

namespace isp::platform {

std::wstring Utf16Of(const std::string& utf8);
std::string Utf8Of(const std::wstring& utf16);
std::string Utf8Of(const wchar_t* utf16, std::size_t length);
// The operator's texts (the log, questions, choices) are Latin-1 bytes: one
// UTF-16 unit each.
std::wstring Utf16OfLatin1(const std::string& latin1);

// The text of a Win32 error code, without its line end.
std::string ErrorText(unsigned long code);

}  // namespace isp::platform
