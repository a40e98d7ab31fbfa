#include "bridge/host_context.h"
#include "commands/commands.h"
#include "services/updater.h"

namespace sarivo {

void add_update_commands(CommandTable& table) {
  table.add({"automatic_updates_supported", {}, Exec::MainLoop, [](const Json&, HostContext&) {
               return CommandResult::success(SARIVO_PORTABLE_BUILD != 0);
             }});
  table.add({"updater_check",
             {{"timeoutMs", ArgType::Number}, {"headers", ArgType::Object}},
             Exec::Worker,
             [](const Json& a, HostContext& ctx) {
               if (ctx.updater == nullptr) return CommandResult::failure("the updater is not available");
               return ctx.updater->check(static_cast<long>(a["timeoutMs"].get<double>()), a["headers"]);
             }});
  table.add({"updater_download_and_install", {}, Exec::Worker, [](const Json&, HostContext& ctx) {
               if (ctx.updater == nullptr) return CommandResult::failure("the updater is not available");
               return ctx.updater->download_and_install(
                   [&ctx](const Json& event) { ctx.emit("updater-progress", event); });
             }});
}

}  // namespace sarivo
