/*
 * Finds the per-user folders and the running program's own path by asking Windows; a failed lookup
 * shows as an empty path from the helper or from executable_path, not as an error.
 */
#include <shlobj.h>
#include <windows.h>

#include <vector>

#include "app/identity.h"
#include "platform/platform.h"

namespace sarivo::platform {

namespace {

std::filesystem::path known_folder(REFKNOWNFOLDERID id) {
  wchar_t* raw = nullptr;
  std::filesystem::path path;
  // The buffer must be freed even when the call fails; CoTaskMemFree accepts null.
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &raw))) path = raw;
  CoTaskMemFree(raw);
  return path;
}

}  // namespace

// The roaming application-data folder: it follows a roaming user profile.
std::filesystem::path config_dir() { return known_folder(FOLDERID_RoamingAppData) / identity::kIdentifier; }

std::filesystem::path cache_dir() { return known_folder(FOLDERID_LocalAppData) / identity::kIdentifier; }

std::filesystem::path executable_path() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // A cut-off path returns the full buffer size, so only a smaller count is complete. The buffer
    // doubles from 260 and gives up at 33280.
    if (n < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), n));
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace sarivo::platform
