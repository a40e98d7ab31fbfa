#pragma once

#include "bridge/command_table.h"

namespace sarivo {

// Each family adds its commands to the table.
void add_sql_commands(CommandTable& table);
void add_window_commands(CommandTable& table);
void add_app_commands(CommandTable& table);
void add_http_commands(CommandTable& table);
void add_secure_commands(CommandTable& table);
void add_print_commands(CommandTable& table);
void add_update_commands(CommandTable& table);
void add_catalog_commands(CommandTable& table);

// The full table the page may call.
CommandTable build_command_table();

}  // namespace sarivo
