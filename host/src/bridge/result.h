#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace sarivo {

using Json = nlohmann::json;

// What a command hands back across the bridge: a JSON value, or the plain
// failure text the page receives as the rejection. Commands return this as
// data and never throw across the bridge.
class CommandResult {
 public:
  static CommandResult success(Json value = nullptr) { return CommandResult(true, std::move(value), {}); }
  static CommandResult failure(std::string message) { return CommandResult(false, nullptr, std::move(message)); }

  bool ok() const { return ok_; }
  const Json& value() const { return value_; }
  const std::string& error() const { return error_; }

 private:
  CommandResult(bool ok, Json value, std::string error) : ok_(ok), value_(std::move(value)), error_(std::move(error)) {}
  bool ok_;
  Json value_;
  std::string error_;
};

}  // namespace sarivo
