// The core's texts are UTF-8; Win32's wide calls take and give UTF-16.
#pragma once

#include <string>

namespace isp::platform {

std::wstring Utf16Of(const std::string& utf8);
std::string Utf8Of(const std::wstring& utf16);
std::string Utf8Of(const wchar_t* utf16, std::size_t length);

// The text of a Win32 error code, without its line end.
std::string ErrorText(unsigned long code);

}  // namespace isp::platform
