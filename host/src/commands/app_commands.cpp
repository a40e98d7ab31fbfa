#include "app/identity.h"
#include "bridge/host_context.h"
#include "commands/commands.h"
#include "platform/platform.h"

namespace sarivo {

void add_app_commands(CommandTable& table) {
  table.add(command<NoArgs>("app_version", Exec::MainLoop, [](const NoArgs&, HostContext&) {
    return CommandResult::success(std::string(identity::kVersion));
  }));
  // Returns only when the restart failed. In order: the local database's
  // writes called before it are done before the process is replaced.
  table.add(command<NoArgs>(
      "process_restart", Exec::InOrder,
      [](const NoArgs&, HostContext& ctx) -> CommandResult { return platform::restart_process(ctx.argv).failure(); },
      /*window_only=*/true));
}

}  // namespace sarivo
