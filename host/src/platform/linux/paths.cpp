/*
 * Names the per-user config and cache folders and finds the running executable. The folders are
 * not created here.
 */
#include <glib.h>
#include <unistd.h>

#include <array>
#include <climits>

#include "app/identity.h"
#include "platform/platform.h"

namespace sarivo::platform {

std::filesystem::path config_dir() { return std::filesystem::path(g_get_user_config_dir()) / identity::kIdentifier; }

std::filesystem::path cache_dir() { return std::filesystem::path(g_get_user_cache_dir()) / identity::kIdentifier; }

// An empty path means the link could not be read; restart_process checks for that.
std::filesystem::path executable_path() {
  std::array<char, PATH_MAX> buffer{};
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  std::string path(buffer.data(), static_cast<size_t>(n));
  // After a self-update replaced the file, the link names the old, deleted one.
  constexpr std::string_view kDeleted = " (deleted)";
  // "/opt/pos (deleted)" becomes "/opt/pos", the path where the replacement now is.
  if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return std::filesystem::path(path);
}

}  // namespace sarivo::platform
