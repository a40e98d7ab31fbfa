#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bridge/result.h"

namespace sarivo {

struct HostContext;

enum class ArgType { String, Boolean, Number, Integer, Object, Array };

// Checks a record argument's inner shape; returns what is wrong, if anything.
using RecordCheck = std::function<std::optional<std::string>(const Json& value)>;

struct ArgSpec {
  std::string key;
  ArgType type;
  RecordCheck check = nullptr;
};

// Where a command runs: on the UI loop (quick, ordered work) or on the worker
// pool (network I/O that must not freeze the window).
enum class Exec { MainLoop, Worker };

using Handler = std::function<CommandResult(const Json& args, HostContext& ctx)>;

struct Command {
  std::string name;
  std::vector<ArgSpec> args;
  Exec exec = Exec::MainLoop;
  Handler run;
  // Window and process operations exist only in the window host.
  bool window_only = false;
};

// A call the bridge accepted: the command and its checked argument object.
struct Call {
  const Command* command;
  Json args;
};

class CommandTable {
 public:
  void add(Command command);
  const Command* find(std::string_view name) const;
  std::vector<std::string> names() const;
  // Every command with its argument keys and types, for tools and tests.
  Json describe() const;

  // Checks a call given as name and arguments (null/absent arguments mean
  // {}). A failure is the bridge's own refusal: the command never ran.
  Result<Call> prepare(std::string_view name, const Json& args, bool headless) const;

  // Parses a page message {"command": NAME, "args": {...}} and prepares it.
  Result<Call> prepare_message(std::string_view text, bool headless) const;

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

std::optional<std::string> check_arguments(const Command& command, const Json& args);

}  // namespace sarivo
