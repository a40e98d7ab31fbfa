/*
 * Gives the page four commands on the local database: load, execute, select and close. The
 * handlers hold no connection; each call names its database, and the result of ctx.sql goes back
 * unchanged, failures included. All four run in order, so a close cannot overtake a write called
 * before it.
 */
#include "bridge/host_context.h"
#include "commands/commands.h"
#include "services/sql_service.h"

namespace sarivo {

namespace {

struct Database {
  std::string db;
  static auto fields() { return std::tuple{field("db", &Database::db)}; }
};

struct Query {
  std::string db;
  std::string query;
  Json values;  // $1, $2, ... in order
  static auto fields() {
    // A Json member could hold any kind of value, so the field itself states that an array is
    // expected.
    return std::tuple{field("db", &Query::db), field("query", &Query::query),
                      field("values", &Query::values, ArgType::Array)};
  }
};

}  // namespace

void add_sql_commands(CommandTable& table) {
  table.add(command<Database>("sql_load", Exec::InOrder,
                              [](const Database& a, HostContext& ctx) { return ctx.sql.load(a.db); }));
  table.add(command<Query>("sql_execute", Exec::InOrder,
                           [](const Query& a, HostContext& ctx) { return ctx.sql.execute(a.db, a.query, a.values); }));
  table.add(command<Query>("sql_select", Exec::InOrder,
                           [](const Query& a, HostContext& ctx) { return ctx.sql.select(a.db, a.query, a.values); }));
  table.add(command<Database>("sql_close", Exec::InOrder,
                              [](const Database& a, HostContext& ctx) { return ctx.sql.close(a.db); }));
}

}  // namespace sarivo
