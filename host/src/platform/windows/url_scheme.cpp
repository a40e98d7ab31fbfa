/*
 * Registers a URL scheme for the current user by writing string values under HKCU, so that Windows
 * starts the given executable for such links. The values are written one by one and the first
 * failure is returned, leaving earlier ones in place; a repeated call overwrites them.
 */
#include <windows.h>

#include "app/identity.h"
#include "platform/platform.h"
#include "platform/windows/win_text.h"

namespace sarivo::platform {

namespace {

Result<void> set_value(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY handle = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr);
  if (status != ERROR_SUCCESS) return Failure{"cannot create HKCU\\" + win::narrow(key) + ": " + win::system_text(status)};
  // The size is in bytes and counts the terminating NUL: "abc" gives (3 + 1) * 2 = 8.
  status = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
  if (status != ERROR_SUCCESS) return Failure{"cannot write HKCU\\" + win::narrow(key) + ": " + win::system_text(status)};
  return {};
}

}  // namespace

// Per user, no administrator needed: HKCU\Software\Classes\SCHEME.
Result<void> register_url_scheme(const std::string& scheme, const std::filesystem::path& executable) {
  const std::wstring key = L"Software\\Classes\\" + win::widen(scheme);
  const std::wstring exe = executable.wstring();
  if (auto r = set_value(key, nullptr, L"URL:" + win::widen(identity::kProductName)); !r) return r;
  if (auto r = set_value(key, L"URL Protocol", L""); !r) return r;
  if (auto r = set_value(key + L"\\DefaultIcon", nullptr, L"\"" + exe + L"\",0"); !r) return r;
  // Windows puts the link in place of %1; the quotes keep a path with spaces in one argument.
  return set_value(key + L"\\shell\\open\\command", nullptr, L"\"" + exe + L"\" \"%1\"");
}

}  // namespace sarivo::platform
