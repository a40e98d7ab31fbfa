#pragma once

#include <optional>
#include <string>
#include <variant>

namespace sarivo::platform {

// The user's secret store, one secret per (service, account). Each platform
// folder implements it (Linux: the freedesktop Secret Service).
class SecretStore {
 public:
  struct Outcome {
    bool ok = true;
    bool not_found = false;
    std::optional<std::string> value;  // reads only
    std::string error;                 // the store's own text when !ok
  };

  virtual ~SecretStore() = default;
  virtual Outcome read(const std::string& service, const std::string& account) = 0;
  virtual Outcome write(const std::string& service, const std::string& account, const std::string& label,
                        const std::string& value) = 0;
  virtual Outcome remove(const std::string& service, const std::string& account) = 0;
};

// The process's store, set up on first use. Holds the store's own error text
// when it cannot be set up (no secret service, say); a later call tries again.
std::variant<SecretStore*, std::string> secret_store();

}  // namespace sarivo::platform
