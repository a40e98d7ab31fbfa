#include <glib.h>
#include <unistd.h>

#include <array>
#include <climits>

#include "app/identity.h"
#include "platform/platform.h"

namespace sarivo::platform {

std::filesystem::path config_dir() { return std::filesystem::path(g_get_user_config_dir()) / identity::kIdentifier; }

std::filesystem::path cache_dir() { return std::filesystem::path(g_get_user_cache_dir()) / identity::kIdentifier; }

std::filesystem::path executable_path() {
  std::array<char, PATH_MAX> buffer{};
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  return std::filesystem::path(std::string(buffer.data(), static_cast<size_t>(n)));
}

}  // namespace sarivo::platform
