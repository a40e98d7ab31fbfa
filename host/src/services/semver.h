#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sarivo {

// A semantic version (MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]); a leading "v"
// is accepted. Ordered by semantic-version precedence (build ignored).
struct SemVer {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> prerelease;

  static std::optional<SemVer> parse(std::string_view text);
};

int compare(const SemVer& a, const SemVer& b);

}  // namespace sarivo
