#include "bridge/host_context.h"
#include "commands/commands.h"
#include "services/sql_service.h"

namespace sarivo {

void add_sql_commands(CommandTable& table) {
  table.add({"sql_load", {{"db", ArgType::String}}, Exec::MainLoop, [](const Json& a, HostContext& ctx) {
               return ctx.sql.load(a["db"].get<std::string>());
             }});
  table.add({"sql_execute",
             {{"db", ArgType::String}, {"query", ArgType::String}, {"values", ArgType::Array}},
             Exec::MainLoop,
             [](const Json& a, HostContext& ctx) {
               return ctx.sql.execute(a["db"].get<std::string>(), a["query"].get<std::string>(), a["values"]);
             }});
  table.add({"sql_select",
             {{"db", ArgType::String}, {"query", ArgType::String}, {"values", ArgType::Array}},
             Exec::MainLoop,
             [](const Json& a, HostContext& ctx) {
               return ctx.sql.select(a["db"].get<std::string>(), a["query"].get<std::string>(), a["values"]);
             }});
  table.add({"sql_close", {{"db", ArgType::String}}, Exec::MainLoop, [](const Json& a, HostContext& ctx) {
               return ctx.sql.close(a["db"].get<std::string>());
             }});
}

}  // namespace sarivo
