/*
 * Runs accepted calls on the thread their Exec value asks for and delivers each result through the
 * reply. run_command turns exceptions into failures, so a throwing handler still gets its reply.
 */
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

std::string rejection_message(const Failure& failure) {
  return json_text({{"kind", failure_kind_name(failure.kind)}, {"text", failure.text}});
}

void dispatch(Call call, HostContext& ctx, WorkerPool* pool, WorkerPool* in_order, const ToMain& to_main,
              Reply reply) {
  // A null pool leaves runner null, so the call runs inline on the caller's thread.
  WorkerPool* runner = call.command->exec == Exec::Worker ? pool
                       : call.command->exec == Exec::InOrder ? in_order
                                                             : nullptr;
  if (runner == nullptr) {
    reply(run_command(call, ctx));
    return;
  }
  // The job owns the call but only refers to ctx, which must outlive queued work.
  runner->post([call = std::move(call), &ctx, to_main, reply = std::move(reply)]() mutable {
    // Shared ownership lets copies of the closure below carry one result without copying its JSON.
    auto result = std::make_shared<CommandResult>(run_command(call, ctx));
    to_main([result, reply = std::move(reply)] { reply(*result); });
  });
}

}  // namespace sarivo
