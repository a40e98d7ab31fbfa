#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "common/result.h"

namespace sarivo {

struct HostContext;

enum class ArgType { String, Boolean, Number, Integer, Object, Array };

// Checks a record argument's inner shape; returns what is wrong, if anything.
using RecordCheck = std::function<std::optional<std::string>(const Json& value)>;

// One argument a command takes: its key, its JSON type and, for an object or
// an array, a check of what is inside.
struct ArgRule {
  std::string key;
  ArgType type;
  RecordCheck check = nullptr;
};

// Where a command runs: on the UI loop (quick work that touches no disk or
// network), on the worker pool (network I/O, each call on its own), or in
// order: one call after another on a thread of their own, in the order they
// were made (the local database: a write waits for the disk off the UI loop,
// and a call sees every write made before it).
enum class Exec { MainLoop, Worker, InOrder };

using Handler = std::function<CommandResult(const Json& args, HostContext& ctx)>;

struct Command {
  std::string name;
  std::vector<ArgRule> args;
  Exec exec = Exec::MainLoop;
  Handler run;
  // Window and process operations exist only in the window host.
  bool window_only = false;
};

// ---- typed argument records ------------------------------------------------
// A command declares its arguments once, as a record type with a static
// fields() listing each member with its key:
//
//   struct SqlQuery {
//     std::string db;
//     Json values;
//     static auto fields() {
//       return std::tuple{field("db", &SqlQuery::db), field("values", &SqlQuery::values, ArgType::Array)};
//     }
//   };
//   table.add(command<SqlQuery>("sql_select", Exec::InOrder, [](const SqlQuery& q, HostContext& ctx) {...}));
//
// The table checks a call against the fields (the refusal texts name the key
// and the expected type), and the handler receives the decoded record.

template <typename Record, typename T>
struct Field {
  const char* key;
  T Record::*member;
  ArgType type;
  RecordCheck check = nullptr;
};

template <typename Record>
Field<Record, std::string> field(const char* key, std::string Record::*member) {
  return {key, member, ArgType::String};
}
template <typename Record>
Field<Record, bool> field(const char* key, bool Record::*member) {
  return {key, member, ArgType::Boolean};
}
template <typename Record>
Field<Record, double> field(const char* key, double Record::*member) {
  return {key, member, ArgType::Number};
}
template <typename Record>
Field<Record, long long> field(const char* key, long long Record::*member) {
  return {key, member, ArgType::Integer};
}
// A JSON value member: an object or an array, its inner shape checked by `check`.
template <typename Record>
Field<Record, Json> field(const char* key, Json Record::*member, ArgType type, RecordCheck check = nullptr) {
  return {key, member, type, std::move(check)};
}

// A command without arguments.
struct NoArgs {
  static auto fields() { return std::tuple<>(); }
};

template <typename Record>
using TypedHandler = std::function<CommandResult(const Record& args, HostContext& ctx)>;

template <typename Record>
Command command(std::string name, Exec exec, TypedHandler<Record> run, bool window_only = false) {
  std::vector<ArgRule> rules;
  std::apply([&rules](const auto&... f) { (rules.push_back(ArgRule{f.key, f.type, f.check}), ...); }, Record::fields());
  Handler decode = [run = std::move(run)](const Json& args, HostContext& ctx) {
    Record record{};
    // The table has checked every key and type before a handler runs.
    std::apply(
        [&](const auto&... f) {
          ((record.*(f.member) = args.at(f.key).template get<std::remove_cvref_t<decltype(record.*(f.member))>>()),
           ...);
        },
        Record::fields());
    return run(record, ctx);
  };
  return Command{std::move(name), std::move(rules), exec, std::move(decode), window_only};
}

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
