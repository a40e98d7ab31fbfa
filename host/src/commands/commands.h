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

// api_request's request record and exchange, for commands that send the
// same request and keep its answer elsewhere. The table checks the record's
// shape wherever it is a field.
struct ApiRequest {
  std::string url;
  std::string method;
  StringMap headers;
  std::optional<std::string> body;  // absent or null: no body
  static auto fields() {
    return std::tuple{field("url", &ApiRequest::url), field("method", &ApiRequest::method),
                      field("headers", &ApiRequest::headers), field("body", &ApiRequest::body)};
  }
};
CommandResult run_api_request(const ApiRequest& request, HostContext& ctx);

// The full table the page may call.
CommandTable build_command_table();

}  // namespace sarivo
