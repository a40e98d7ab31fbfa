#pragma once

#include <functional>

#include "bridge/command_table.h"
#include "bridge/host_context.h"

namespace sarivo {

class WorkerPool;

using Reply = std::function<void(const CommandResult&)>;
// Runs a closure on the thread that owns the page (the UI loop).
using ToMain = std::function<void(std::function<void()>)>;

// Runs a command, turning anything it throws into its failure text.
CommandResult run_command(const Call& call, HostContext& ctx);

// How a failure crosses to the page. WebKit hands the page an Error whose
// message is the text given here, so the text is the JSON record
// {"kind": KIND, "text": TEXT}; the injected script (bridge.js) turns it
// into the rejection the page sees: an Error named "HostFailure" whose
// `message` is the host's text, unchanged, and whose `kind` is KIND (see
// FailureKind for the names). The headless runner prints the same record
// with --failure-json.
std::string rejection_message(const Failure& failure);

// Runs an accepted call where its table entry says and replies exactly once:
// main-loop commands at once, worker commands on `pool` and in-order commands
// on `in_order` (one thread) with the reply handed back to the main loop.
// Without a pool everything runs inline.
void dispatch(Call call, HostContext& ctx, WorkerPool* pool, WorkerPool* in_order, const ToMain& to_main,
              Reply reply);

}  // namespace sarivo
