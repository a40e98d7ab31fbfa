#pragma once

#include <functional>
#include <map>
#include <memory>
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

struct ArgRule;

// What one JSON value must look like: its type and, for a record, an array
// or a map, what it holds.
struct Shape {
  ArgType type;
  // May be absent, or null (a record's key; an array's item may be null).
  bool optional = false;
  // An object's keys (a record). With neither `fields` nor `each`, any
  // object or array passes as it is.
  std::vector<ArgRule> fields;
  // Each item of an array, or each value of an object (a map).
  std::shared_ptr<const Shape> each;
};

// One argument a command takes, or one key of a record inside one.
struct ArgRule {
  std::string key;
  Shape shape;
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
// Members may also be records of their own (a type with fields()), arrays of
// them (std::vector), maps of strings (StringMap) and optional fields
// (std::optional: absent or null is nullopt):
//
//   struct File { std::string name; static auto fields() {...} };
//   struct Upload {
//     StringMap headers;
//     std::vector<File> files;
//     std::optional<std::string> note;
//     static auto fields() {
//       return std::tuple{field("headers", &Upload::headers), field("files", &Upload::files),
//                         field("note", &Upload::note)};
//     }
//   };
//
// The table checks a call against the fields, however deep (a refusal names
// the command and the path of the field, such as `request.files[2].name`,
// and the expected type), and the handler receives the decoded record.

// An object of string values, in the object's order.
using StringMap = std::vector<std::pair<std::string, std::string>>;

template <typename T>
concept ArgRecord = requires {
  T::fields();
};

// The shape of a member type, and its value decoded from checked JSON.
template <typename T>
struct ArgOf;

template <typename Record, typename T>
struct Field {
  const char* key;
  T Record::*member;
  ArgType raw_type = ArgType::Object;  // a raw Json member's JSON type
};

template <typename Record, typename T>
Field<Record, T> field(const char* key, T Record::*member) {
  return {key, member};
}
// A raw JSON member: an object or an array, handed over as it came.
template <typename Record>
Field<Record, Json> field(const char* key, Json Record::*member, ArgType type) {
  return {key, member, type};
}

template <typename Record, typename T>
ArgRule rule_of(const Field<Record, T>& f) {
  if constexpr (std::is_same_v<T, Json>) {
    return ArgRule{f.key, Shape{f.raw_type}};
  } else {
    return ArgRule{f.key, ArgOf<T>::shape()};
  }
}

template <ArgRecord Record>
std::vector<ArgRule> rules_of() {
  return std::apply([](const auto&... f) { return std::vector<ArgRule>{rule_of(f)...}; }, Record::fields());
}

// The table has checked every key and type before a record is decoded; an
// absent optional key leaves its member empty.
template <ArgRecord Record>
Record decode_record(const Json& object) {
  Record record{};
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              auto it = object.find(f.key);
              if (it == object.end()) return;
              using T = std::remove_cvref_t<decltype(record.*(f.member))>;
              if constexpr (std::is_same_v<T, Json>) {
                record.*(f.member) = *it;
              } else {
                record.*(f.member) = ArgOf<T>::decode(*it);
              }
            }(),
            ...);
      },
      Record::fields());
  return record;
}

template <typename T, ArgType Type>
struct ScalarArg {
  static Shape shape() { return Shape{Type}; }
  static T decode(const Json& value) { return value.get<T>(); }
};
template <>
struct ArgOf<std::string> : ScalarArg<std::string, ArgType::String> {};
template <>
struct ArgOf<bool> : ScalarArg<bool, ArgType::Boolean> {};
template <>
struct ArgOf<double> : ScalarArg<double, ArgType::Number> {};
template <>
struct ArgOf<long long> : ScalarArg<long long, ArgType::Integer> {};

template <typename T>
struct ArgOf<std::optional<T>> {
  static Shape shape() {
    Shape s = ArgOf<T>::shape();
    s.optional = true;
    return s;
  }
  static std::optional<T> decode(const Json& value) {
    if (value.is_null()) return std::nullopt;
    return ArgOf<T>::decode(value);
  }
};

template <typename T>
struct ArgOf<std::vector<T>> {
  static Shape shape() { return Shape{ArgType::Array, false, {}, std::make_shared<const Shape>(ArgOf<T>::shape())}; }
  static std::vector<T> decode(const Json& value) {
    std::vector<T> out;
    out.reserve(value.size());
    for (const Json& item : value) out.push_back(ArgOf<T>::decode(item));
    return out;
  }
};

template <>
struct ArgOf<StringMap> {
  static Shape shape() {
    return Shape{ArgType::Object, false, {}, std::make_shared<const Shape>(Shape{ArgType::String})};
  }
  static StringMap decode(const Json& value) {
    StringMap out;
    out.reserve(value.size());
    for (const auto& [name, text] : value.items()) out.emplace_back(name, text.get<std::string>());
    return out;
  }
};

template <ArgRecord T>
struct ArgOf<T> {
  static Shape shape() { return Shape{ArgType::Object, false, rules_of<T>()}; }
  static T decode(const Json& value) { return decode_record<T>(value); }
};

// A command without arguments.
struct NoArgs {
  static auto fields() { return std::tuple<>(); }
};

template <typename Record>
using TypedHandler = std::function<CommandResult(const Record& args, HostContext& ctx)>;

template <ArgRecord Record>
Command command(std::string name, Exec exec, TypedHandler<Record> run, bool window_only = false) {
  Handler decode = [run = std::move(run)](const Json& args, HostContext& ctx) {
    return run(decode_record<Record>(args), ctx);
  };
  return Command{std::move(name), rules_of<Record>(), exec, std::move(decode), window_only};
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
