/*
 * Tells the page whether this build supports automatic updates, and passes its check and install
 * calls to the host's updater. Both updater calls run on a worker and answer with a failure when
 * there is no updater.
 */
#include "bridge/host_context.h"
#include "commands/commands.h"
#include "services/updater.h"

namespace sarivo {

namespace {

struct Check {
  double timeout_ms = 0;
  Json headers;
  static auto fields() {
    return std::tuple{field("timeoutMs", &Check::timeout_ms), field("headers", &Check::headers, ArgType::Object)};
  }
};

}  // namespace

void add_update_commands(CommandTable& table) {
  table.add(command<NoArgs>("automatic_updates_supported", Exec::MainLoop, [](const NoArgs&, HostContext&) {
    return CommandResult::success(SARIVO_PORTABLE_BUILD != 0);
  }));
  table.add(command<Check>("updater_check", Exec::Worker, [](const Check& a, HostContext& ctx) {
    if (ctx.updater == nullptr) return CommandResult::failure("the updater is not available");
    // The cast drops any fraction: 1500.9 becomes 1500.
    return ctx.updater->check(static_cast<long>(a.timeout_ms), a.headers);
  }));
  table.add(command<NoArgs>("updater_download_and_install", Exec::Worker, [](const NoArgs&, HostContext& ctx) {
    if (ctx.updater == nullptr) return CommandResult::failure("the updater is not available");
    // The callback holds ctx by reference, so it must not be called after the context is gone.
    return ctx.updater->download_and_install([&ctx](const Json& event) { ctx.emit("updater-progress", event); });
  }));
}

}  // namespace sarivo
