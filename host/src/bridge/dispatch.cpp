#include "bridge/dispatch.h"

#include <exception>

#include "services/worker_pool.h"

namespace sarivo {

CommandResult run_command(const Call& call, HostContext& ctx) {
  try {
    return call.command->run(call.args, ctx);
  } catch (const std::exception& e) {
    return CommandResult::failure(call.command->name + ": " + e.what());
  } catch (...) {
    return CommandResult::failure(call.command->name + ": unexpected failure");
  }
}

void dispatch(Call call, HostContext& ctx, WorkerPool* pool, const ToMain& to_main, Reply reply) {
  if (call.command->exec == Exec::MainLoop || pool == nullptr) {
    reply(run_command(call, ctx));
    return;
  }
  pool->post([call = std::move(call), &ctx, to_main, reply = std::move(reply)]() mutable {
    auto result = std::make_shared<CommandResult>(run_command(call, ctx));
    to_main([result, reply = std::move(reply)] { reply(*result); });
  });
}

}  // namespace sarivo
