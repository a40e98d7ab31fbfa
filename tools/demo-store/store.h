#pragma once
// The demo store's shared state and request helpers.

#include <httplib.h>

#include <atomic>
#include <map>
#include <optional>
#include <string>

#include "db.h"

namespace demo {

struct Settings {
  std::string app_secret = "sarivo-demo-secret";
  std::string username = "kasir";
  std::string password = "kasir123";
  long access_ttl = 900;  // seconds
  std::string jwt_key;    // random, kept in the data folder
};

// Fault injection for tests (off by default).
struct Faults {
  std::mutex mutex;
  std::map<std::string, int> delay_ms;  // path -> delay
  std::map<std::string, int> status;    // path -> forced status
  int drop_next = 0;                    // commit, then drop the connection
  Json to_json();
};

struct User {
  long long id;
  std::string username;
  Json row;
};

struct Store {
  Db& db;
  Settings settings;
  Faults faults;
  std::string admin_token;
  std::string base_url;  // https://localhost:PORT
};

// Request helpers.
std::string param(const httplib::Request& req, const std::string& name);
bool has_param(const httplib::Request& req, const std::string& name);
long long number(const Json& v);                                      // numbers or numeric text; else 0
long long to_int(const std::string& text, const std::string& field);  // 422 when not a whole number
std::string now_text();                                               // "YYYY-MM-DD HH:MM:SS", local time
std::string random_hex(size_t bytes);
std::string sha256_hex(const std::string& data);

void send_json(httplib::Response& res, const Json& body, int status = 200);
void send_failure(httplib::Response& res, int status, const std::string& message);

// Authentication: the user of a valid access token, else ApiFailure(401).
User authenticate(Store& store, const httplib::Request& req);
std::string issue_access_token(Store& store, long long user_id);
std::string hash_password(const std::string& password);

// Routes by area.
void add_auth_routes(httplib::Server& server, Store& store);
void add_catalog_routes(httplib::Server& server, Store& store);
void add_customer_routes(httplib::Server& server, Store& store);
void add_sale_routes(httplib::Server& server, Store& store);
void add_register_routes(httplib::Server& server, Store& store);
void add_control_routes(httplib::Server& server, Store& store);

using Handler = std::function<void(const httplib::Request&, httplib::Response&, const User&)>;

// Wraps a handler: authenticates, maps ApiFailure to its answer and, for
// state-changing requests carrying "Idempotency-Key", answers a repeat with
// the first answer (same body) or 409 (different body).
httplib::Server::Handler authed(Store& store, Handler handler);

// Sequence numbers for references, per name.
long long next_counter(Db& db, const std::string& name);
std::string reference(Db& db, const std::string& prefix);  // PREFIX/YYYY/MM/NNNN

}  // namespace demo
