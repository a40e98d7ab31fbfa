#pragma once

// UTF-8 (the host's strings) to and from UTF-16 (the Win32 "W" calls), and
// the system's text for an error code.

#include <windows.h>

#include <string>
#include <string_view>

namespace sarivo::platform::win {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);
// FormatMessage's text for `code`, without its trailing line break; the code
// itself when the system has no text for it.
std::string system_text(DWORD code);
inline std::string last_error_text() { return system_text(GetLastError()); }

}  // namespace sarivo::platform::win
