// libFuzzer target: the bridge's reading of a page message, against the
// full command table (checked, never run) and against a command with a field
// of every kind, whose decoded record must hold the values sent.
// Input: byte 0 picks the table and headless mode; the rest is the message text.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "bridge/dispatch.h"
#include "commands/commands.h"
#include "services/sql_service.h"

namespace {

using namespace sarivo;

struct Everything {
  std::string text;
  long long count = 0;
  bool flag = false;
  double ratio = 0;
  Json items;
  Json record;
  static auto fields() {
    return std::tuple{field("text", &Everything::text),
                      field("count", &Everything::count),
                      field("flag", &Everything::flag),
                      field("ratio", &Everything::ratio),
                      field("items", &Everything::items, ArgType::Array),
                      field("record", &Everything::record, ArgType::Object)};
  }
};

// The decoded record against the checked argument object it came from.
bool decoded_as_sent(const Everything& a, const Json& args) {
  const Json& count = args.at("count");
  const Json& ratio = args.at("ratio");
  return a.text == args.at("text").get<std::string>() && a.flag == args.at("flag").get<bool>() &&
         static_cast<long double>(a.count) == count.get<long double>() &&
         (a.ratio == ratio.get<double>() || (std::isnan(a.ratio) && std::isnan(ratio.get<double>()))) &&
         a.items == args.at("items") && a.record == args.at("record");
}

struct Tables {
  CommandTable full = build_command_table();
  CommandTable sample;
  SqlService sql{std::filesystem::temp_directory_path() / "sarivo-bridge-fuzz", /*auto_open=*/false};
  HostContext context{sql};
  Tables() {
    sample.add(command<Everything>("echo", Exec::MainLoop, [](const Everything& a, HostContext&) {
      return CommandResult::success({{"decoded", true},
                                     {"text", a.text},
                                     {"count", a.count},
                                     {"flag", a.flag},
                                     {"ratio", a.ratio},
                                     {"items", a.items},
                                     {"record", a.record}});
    }));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Tables tables;
  if (size == 0) return 0;
  const bool headless = data[0] & 1, full = data[0] & 2;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const CommandTable& table = full ? tables.full : tables.sample;
  auto call = table.prepare_message(text, headless);
  if (!call) {
    if (call.error().empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  const Call& accepted = call.value();
  if (!accepted.args.is_object() || (headless && accepted.command->window_only)) __builtin_trap();
  if (full) return 0;  // the real commands would reach the network, printers and files
  Everything decoded{};
  CommandResult result = run_command(accepted, tables.context);
  if (!result) __builtin_trap();  // checked arguments always decode
  const Json& v = result.value();
  decoded.text = v["text"].get<std::string>();
  decoded.count = v["count"].get<long long>();
  decoded.flag = v["flag"].get<bool>();
  decoded.ratio = v["ratio"].is_null() ? NAN : v["ratio"].get<double>();
  decoded.items = v["items"];
  decoded.record = v["record"];
  if (!decoded_as_sent(decoded, accepted.args)) __builtin_trap();
  return 0;
}
