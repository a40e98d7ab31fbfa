// Headless command runner: one command of the host's table, no window.
//   sarivo-pos-cmd COMMAND ['JSON-ARGS' | -]
// "-" reads the arguments from standard input: a command line carries at most
// 128 KiB per argument, a receipt picture is often more.
// Exit 0 with the JSON result on stdout; 1 with the failure text on stderr
// (with --failure-json, the record the page's bridge receives instead:
// {"kind": ..., "text": ...}); 2 when the bridge refuses the call (unknown
// command, bad arguments).
//   sarivo-pos-cmd --list
// prints the command table: names, argument keys and types.

#include <iostream>
#include <mutex>
#include <optional>

#include "bridge/dispatch.h"
#include "commands/commands.h"
#include "common/json.h"
#include "platform/platform.h"
#include "services/sql_service.h"
#include "services/updater.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

int usage() {
  std::cerr << "usage: sarivo-pos-cmd [--update-endpoint URL] [--update-pubkey BASE64] [--install-target PATH]"
               " [--failure-json] COMMAND ['JSON-ARGS' | -]\n";
  return 2;
}

// Twice the largest argument any command takes (a 32 MiB picture).
constexpr std::size_t kMaxStdin = 64u << 20;

// Standard input whole, or nullopt when it is over the limit.
std::optional<std::string> read_stdin() {
  std::string text;
  char buffer[65536];
  while (std::cin.read(buffer, sizeof buffer) || std::cin.gcount() > 0) {
    if (text.size() + static_cast<std::size_t>(std::cin.gcount()) > kMaxStdin) return std::nullopt;
    text.append(buffer, static_cast<std::size_t>(std::cin.gcount()));
  }
  return text;
}

}  // namespace

static int run(int argc, char** argv) {
  using namespace sarivo;
  // Test-only overrides of the build settings. The window app reads the
  // endpoint and key only with --automation, and never an install target.
  UpdaterConfig update_config = built_in_updater_config();
  if (argc == 2 && std::string(argv[1]) == "--list") {
    std::cout << json_text(build_command_table().describe()) << "\n";
    return 0;
  }
  std::vector<std::string> positional;
  bool failure_json = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool has_value = i + 1 < argc;
    if (a == "--update-endpoint" && has_value) {
      update_config.endpoint = argv[++i];
    } else if (a == "--update-pubkey" && has_value) {
      update_config.public_key = argv[++i];
    } else if (a == "--install-target" && has_value) {
      update_config.install_target = std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(argv[++i])));
    } else if (a == "--failure-json" && positional.empty()) {
      failure_json = true;
    } else if (a.rfind("--", 0) == 0 && positional.empty()) {
      return usage();
    } else {
      positional.push_back(a);
    }
  }
  if (positional.empty() || positional.size() > 2) return usage();

  Json args = Json::object();
  if (positional.size() == 2) {
    std::optional<std::string> text = positional[1] == "-" ? read_stdin() : positional[1];
    if (!text) {
      std::cerr << "JSON arguments on standard input larger than " << (kMaxStdin >> 20) << " MiB\n";
      return 2;
    }
    args = Json::parse(*text, nullptr, false);
    if (args.is_discarded()) {
      std::cerr << "invalid JSON arguments\n";
      return 2;
    }
  }

  CommandTable table = build_command_table();
  auto prepared = table.prepare(positional[0], args, /*headless=*/true);
  if (!prepared.ok()) {
    std::cerr << prepared.error() << "\n";
    return 2;
  }

  SqlService sql(platform::config_dir(), /*auto_open=*/true);
  Updater updater(update_config);
  std::mutex out;
  HostContext ctx{sql,
                  nullptr,
                  [&out](const std::string& event, const Json& payload) {
                    std::lock_guard lock(out);
                    std::cerr << "event " << json_text({{"event", event}, {"payload", payload}}) << std::endl;
                  },
                  {argv, argv + argc},
                  &updater};
  // Each run is its own process: an install checks first, as the app would have.
  if (positional[0] == "updater_download_and_install") {
    CommandResult check = updater.check(20000, Json::object());
    if (!check.ok() || check.value().is_null()) {
      Failure failure = check.ok() ? Failure{"no update is available"} : check.failure();
      std::cerr << (failure_json ? rejection_message(failure) : failure.text);
      return 1;
    }
  }
  CommandResult result = run_command(prepared.value(), ctx);
  if (!result.ok()) {
    std::cerr << (failure_json ? rejection_message(result.failure()) : result.error());
    return 1;
  }
  std::cout << json_text(result.value()) << "\n";
  return 0;
}

#ifdef _WIN32
// The arguments as UTF-16, whatever the console's code page; the streams in
// binary mode, so that a line ends in "\n" alone and stdin is read as sent.
int wmain(int argc, wchar_t** wargv) {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    int n = WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string a(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, a.data(), n, nullptr, nullptr);
    args.push_back(std::move(a));
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return run(argc, argv.data());
}
#else
int main(int argc, char** argv) { return run(argc, argv); }
#endif
