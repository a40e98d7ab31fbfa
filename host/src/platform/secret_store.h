#pragma once

#include <optional>
#include <string>

#include "common/result.h"

namespace sarivo::platform {

// The user's secret store, one secret per (service, account). Each platform
// folder implements it (Linux: the freedesktop Secret Service).
// Failures carry the store's own text.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The stored value, nullopt when nothing is stored.
  virtual Result<std::optional<std::string>> read(const std::string& service, const std::string& account) = 0;
  virtual Result<void> write(const std::string& service, const std::string& account, const std::string& label,
                             const std::string& value) = 0;
  // Removing what is not there is no failure.
  virtual Result<void> remove(const std::string& service, const std::string& account) = 0;
};

// The process's store, set up on first use. Fails when it cannot be set up
// (no secret service, say); a later call tries again.
Result<SecretStore*> secret_store();

}  // namespace sarivo::platform
