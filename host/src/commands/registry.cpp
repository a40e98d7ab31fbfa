/*
 * Builds a new command table on each call, having each family declared in commands.h add its
 * entries.
 */
#include "commands/commands.h"

namespace sarivo {

CommandTable build_command_table() {
  CommandTable table;
  add_http_commands(table);
  add_catalog_commands(table);
  add_print_commands(table);
  add_secure_commands(table);
  add_sql_commands(table);
  add_update_commands(table);
  add_window_commands(table);
  add_app_commands(table);
  return table;
}

}  // namespace sarivo
