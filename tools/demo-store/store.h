#pragma once
// The demo store's shared state and request helpers.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <vector>
#include <map>
#include <optional>
#include <string>

#include "body_reader.h"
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
  std::string drop_path;                // only answers to this path are dropped ("" = any)
  std::map<std::string, int> hold_ms;   // path -> the committed answer waits this long (a crash window for tests)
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
  // Access tokens renewed with a refresh token (the tests' view of a day
  // whose tokens expire).
  std::atomic<long> refreshes{0};
};

// Request helpers.
std::string param(const httplib::Request& req, const std::string& name);
bool has_param(const httplib::Request& req, const std::string& name);
long long number(const Json& v);                                      // stored numbers; never for request input
long long to_int(const std::string& text, const std::string& field);  // 422 when not a whole number
// The id matched by a route's (\d{1,18}): always fits.
inline long long path_id(const httplib::Request& req, std::size_t index = 1) {
  return std::stoll(req.matches[index].str());
}

// The largest amount the store keeps (rupiah): exact in a double and far
// from overflowing a sum of many of them.
constexpr long long kMaxAmount = 1'000'000'000'000'000;  // 10^15
constexpr double kMaxQuantity = 1e9;

// Request values, strictly: 422 with a message naming the field when the
// value is not what the store can represent exactly.
long long to_amount(const std::string& text, const std::string& field);  // whole, 0 … kMaxAmount
long long amount_of(const Json& v, const std::string& field);            // number or numeric text, 0 … kMaxAmount
long long signed_amount(const std::string& text, const std::string& field);  // whole, ±kMaxAmount
long long id_of(const Json& v, const std::string& field);                // whole number ≥ 1
double quantity_of(const Json& v, const std::string& field);             // > 0, ≤ kMaxQuantity, thousandths
std::string text_of(const Json& v, const std::string& field);            // a string, or "" when absent
long long checked_sum(long long a, long long b);                         // 422 beyond kMaxAmount
std::string now_text();                                               // "YYYY-MM-DD HH:MM:SS", local time
std::string random_hex(size_t bytes);
std::string sha256_hex(const std::string& data);

void send_json(httplib::Response& res, const Json& body, int status = 200);
void send_failure(httplib::Response& res, int status, const std::string& message);

// Authentication: the user of a valid access token, else ApiFailure(401).
User authenticate(Store& store, const httplib::Request& req);
std::string issue_access_token(Store& store, long long user_id);
std::string hash_password(const std::string& password);

using Handler = std::function<void(const httplib::Request&, httplib::Response&, const User&)>;

// A handler for signed-in users (see authed).
struct UserHandler {
  Handler run;
};

// Wraps a handler for signed-in users (the gate has authenticated them): runs
// it in one transaction, maps ApiFailure to its answer and, for
// state-changing requests carrying "Idempotency-Key", answers a repeat with
// the first answer (same body) or 409 (different body).
UserHandler authed(Store& store, Handler handler);

// Who may reach a route; checked before any byte of the body is read.
enum class Access { Open, User, Admin };

struct Route {
  std::string method;
  std::string pattern;  // a regular expression matching the whole path
  Access access;
  Handler handler;  // the user is the signed-in one for Access::User, empty otherwise
};

// The store's routes as one table, filled by the areas below.
class Routes {
 public:
  void get(const std::string& pattern, UserHandler h) { list.push_back({"GET", pattern, Access::User, std::move(h.run)}); }
  void post(const std::string& pattern, UserHandler h) { list.push_back({"POST", pattern, Access::User, std::move(h.run)}); }
  void patch(const std::string& pattern, UserHandler h) {
    list.push_back({"PATCH", pattern, Access::User, std::move(h.run)});
  }
  void del(const std::string& pattern, UserHandler h) {
    list.push_back({"DELETE", pattern, Access::User, std::move(h.run)});
  }
  // A route for anyone (Open) or for the test harness (Admin).
  void add(const std::string& method, const std::string& pattern, Access access, httplib::Server::Handler h) {
    list.push_back({method, pattern, access, [h = std::move(h)](auto& req, auto& res, const User&) { h(req, res); }});
  }
  std::vector<Route> list;
};

// Routes by area.
void add_auth_routes(Routes& routes, Store& store);
void add_catalog_routes(Routes& routes, Store& store);
void add_customer_routes(Routes& routes, Store& store);
void add_sale_routes(Routes& routes, Store& store);
void add_open_order_routes(Routes& routes, Store& store);
void add_payment_routes(Routes& routes, Store& store);
void add_register_routes(Routes& routes, Store& store);
void add_control_routes(Routes& routes, Store& store);

// Installs the routes on the server behind one gate: unknown paths, missing
// credentials and oversized bodies are refused before the body is read, and
// bodies are read by the store itself within its limits.
void install_routes(httplib::Server& server, Store& store, Routes routes, ServerLimits limits = {});
// Raises the backlog of the socket the server listens on at this port.
void widen_backlog(int port);

// Sequence numbers for references, per name.
long long next_counter(Db& db, const std::string& name);
std::string reference(Db& db, const std::string& prefix);  // PREFIX/YYYY/MM/NNNN

}  // namespace demo
