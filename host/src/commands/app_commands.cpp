#include "app/identity.h"
#include "bridge/host_context.h"
#include "commands/commands.h"
#include "platform/platform.h"

namespace sarivo {

void add_app_commands(CommandTable& table) {
  table.add({"app_version", {}, Exec::MainLoop, [](const Json&, HostContext&) {
               return CommandResult::success(std::string(identity::kVersion));
             }});
  table.add({"process_restart",
             {},
             Exec::MainLoop,
             [](const Json&, HostContext& ctx) { return CommandResult::failure(platform::restart_process(ctx.argv).error()); },
             /*window_only=*/true});
}

}  // namespace sarivo
