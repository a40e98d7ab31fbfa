/*
 * Holds commands by name and decides whether a call may run, without running it. prepare_message
 * parses the page's text and hands name and arguments to prepare, which finds the command, applies
 * the window rule and has the arguments checked. check_fields and check_shape call each other down
 * the declared shapes and stop at the first mismatch, carrying its path for the message. An
 * accepted Call points into the table, so the table must outlive it.
 */
#include "bridge/command_table.h"

#include <stdexcept>

#include "common/json.h"

namespace sarivo {

namespace {

const char* type_name(ArgType type) {
  switch (type) {
    case ArgType::String:
      return "a string";
    case ArgType::Boolean:
      return "a boolean";
    case ArgType::Number:
      return "a number";
    case ArgType::Integer:
      return "an integer";
    case ArgType::Object:
      return "an object";
    case ArgType::Array:
      return "an array";
  }
  return "a value";
}

bool has_type(const Json& value, ArgType type) {
  switch (type) {
    case ArgType::String:
      return value.is_string();
    case ArgType::Boolean:
      return value.is_boolean();
    case ArgType::Number:
      return value.is_number();
    case ArgType::Integer:
      // JavaScript has one number type: 3.0 arrives as a float but is whole,
      // and past ±9e15 no number is an exact integer there (a larger one,
      // say 1e19, would not even fit the record's long long).
      if (value.is_number_unsigned()) return value.get<unsigned long long>() <= 9'000'000'000'000'000ULL;
      // This must follow the unsigned test: the JSON library also reports unsigned values as
      // integers, and a huge one read as long long would turn negative.
      if (value.is_number_integer()) {
        long long n = value.get<long long>();
        return n >= -9'000'000'000'000'000LL && n <= 9'000'000'000'000'000LL;
      }
      if (value.is_number_float()) {
        double d = value.get<double>();
        // The range tests come before the cast, since converting NaN or an oversized double to
        // long long is undefined. The cast drops the fraction, so 3.0 equals its round trip and
        // 3.5 does not.
        return d >= -9.0e15 && d <= 9.0e15 && d == static_cast<double>(static_cast<long long>(d));
      }
      return false;
    case ArgType::Object:
      return value.is_object();
    case ArgType::Array:
      return value.is_array();
  }
  return false;
}

}  // namespace

void CommandTable::add(Command command) {
  // The name is copied first because the command is moved into the map, and the error text still
  // needs it.
  std::string name = command.name;
  if (!commands_.emplace(name, std::move(command)).second) {
    throw std::logic_error("command registered twice: " + name);
  }
}

// The map's transparent comparison takes the string_view without building a string. The returned
// pointer stays good when more commands are added, as map nodes do not move.
const Command* CommandTable::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

// Names come out in the map's sorted order, not in the order of registration.
std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& [name, _] : commands_) out.push_back(name);
  return out;
}

namespace {

// {"type", "optional", "fields" (a record's keys), "items" / "values" (an
// array's items, a map's values)}; a plain shape is its type alone.
Json describe_shape(const Shape& shape) {
  static const std::map<ArgType, const char*> type_names = {{ArgType::String, "string"}, {ArgType::Boolean, "boolean"},
                                                            {ArgType::Number, "number"}, {ArgType::Integer, "integer"},
                                                            {ArgType::Object, "object"}, {ArgType::Array, "array"}};
  Json out = {{"type", type_names.at(shape.type)}};
  if (shape.optional) out["optional"] = true;
  if (!shape.fields.empty()) {
    Json fields = Json::array();
    for (const ArgRule& rule : shape.fields) {
      Json described = describe_shape(rule.shape);
      described["key"] = rule.key;
      fields.push_back(std::move(described));
    }
    out["fields"] = std::move(fields);
  }
  // An array of strings gives {"type": "array", "items": {"type": "string"}}; a map puts the same
  // inner shape under "values".
  if (shape.each) out[shape.type == ArgType::Array ? "items" : "values"] = describe_shape(*shape.each);
  return out;
}

// The first mismatch found, kept as parts so that check_arguments can word a missing key and a
// wrong type differently.
struct Problem {
  std::string path;
  std::optional<std::string> expected;  // none: the key is missing
};

std::optional<Problem> check_shape(const Shape& shape, const Json& value, const std::string& path);

// Walks the rules, not the object's own keys, so an extra key is not reported. `object` must
// already be known to be an object.
std::optional<Problem> check_fields(const std::vector<ArgRule>& rules, const Json& object, const std::string& prefix) {
  for (const ArgRule& rule : rules) {
    const std::string path = prefix + rule.key;
    auto it = object.find(rule.key);
    if (it == object.end()) {
      // Only absence is settled here; a key present with null goes on to check_shape.
      if (rule.shape.optional) continue;
      return Problem{path, std::nullopt};
    }
    if (auto problem = check_shape(rule.shape, *it, path)) return problem;
  }
  return std::nullopt;
}

std::optional<Problem> check_shape(const Shape& shape, const Json& value, const std::string& path) {
  // Null has to pass before the type test, which would refuse it for each declared type.
  if (shape.optional && value.is_null()) return std::nullopt;
  if (!has_type(value, shape.type)) {
    return Problem{path, std::string(type_name(shape.type)) + (shape.optional ? " or null" : "")};
  }
  // The type test above has established that a record's value is an object, as check_fields needs.
  // The dot joins the levels: "request" becomes the prefix "request.", then "request.files".
  if (!shape.fields.empty()) {
    if (auto problem = check_fields(shape.fields, value, path + ".")) return problem;
  }
  if (shape.each && value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto problem = check_shape(*shape.each, value[i], path + "[" + std::to_string(i) + "]")) return problem;
    }
  } else if (shape.each) {
    // A map's key can be any text: quoted as JSON, so the path stays readable.
    for (const auto& [name, item] : value.items()) {
      if (auto problem = check_shape(*shape.each, item, path + "[" + json_text(name) + "]")) return problem;
    }
  }
  return std::nullopt;
}

}  // namespace

Json CommandTable::describe() const {
  Json out = Json::array();
  for (const auto& [name, command] : commands_) {
    Json args = Json::array();
    for (const ArgRule& rule : command.args) {
      Json described = describe_shape(rule.shape);
      described["key"] = rule.key;
      args.push_back(std::move(described));
    }
    out.push_back({{"name", name}, {"args", args}, {"windowOnly", command.window_only}});
  }
  return out;
}

// Expects `args` to be an object, which prepare ensures. The top level has an empty prefix, so a
// path starts with the argument's own key.
std::optional<std::string> check_arguments(const Command& command, const Json& args) {
  auto problem = check_fields(command.args, args, "");
  if (!problem) return std::nullopt;
  if (!problem->expected) return "command " + command.name + " missing required key " + problem->path;
  return "invalid args `" + problem->path + "` for command `" + command.name + "`: expected " + *problem->expected;
}

// Refusals come in a fixed order: unknown name, window needed, arguments not an object, then the
// first bad field. A window command called headless is therefore refused for that reason even if
// its arguments are wrong too.
Result<Call> CommandTable::prepare(std::string_view name, const Json& args, bool headless) const {
  const Command* command = find(name);
  if (command == nullptr) return Failure{"command " + std::string(name) + " not found", FailureKind::Refused};
  if (headless && command->window_only) {
    return Failure{"command " + command->name + " needs the application window", FailureKind::Refused};
  }
  // Null becomes {} before the object test, so a command with required keys reports the missing
  // key instead of a wrong type.
  Json object = args.is_null() ? Json::object() : args;
  if (!object.is_object()) {
    return Failure{"invalid args for command `" + command->name + "`: expected an object", FailureKind::Refused};
  }
  if (auto problem = check_arguments(*command, object)) return Failure{*problem, FailureKind::Refused};
  return Call{command, std::move(object)};
}

Result<Call> CommandTable::prepare_message(std::string_view text, bool headless) const {
  // With exceptions off, bad text yields a discarded value, which the next test turns into a
  // refusal.
  Json message = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded() || !message.is_object()) {
    return Failure{"invalid bridge message: expected a JSON object", FailureKind::Refused};
  }
  auto command = message.find("command");
  if (command == message.end() || !command->is_string()) {
    return Failure{"invalid bridge message: missing command name", FailureKind::Refused};
  }
  auto args = message.find("args");
  // Absent arguments are passed as null, which prepare reads as {}.
  return prepare(command->get<std::string>(), args == message.end() ? Json() : *args, headless);
}

}  // namespace sarivo
