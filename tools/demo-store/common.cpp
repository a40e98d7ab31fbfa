/*
 * Shared helpers behind the store's HTTP handlers: they read request fields, turn loosely typed
 * JSON or text into checked numbers, write JSON replies, and issue and check access tokens. A
 * value that breaks a rule throws ApiFailure, which authed() turns into a failure reply once its
 * transaction has rolled back. Login trades a password for a long-lived device token, refresh
 * trades that for a signed access token, and authenticate() turns the access token back into a
 * user. The control routes at the end change the shared fault settings and report stored counts
 * for tests.
 */
#include <openssl/sha.h>
#include <sodium.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

#include "store.h"

namespace demo {

namespace {

std::string base64url(const std::string& data) {
  // The encoded length includes a terminating NUL: three input bytes need 4 characters plus 1. The
  // resize below cuts the string back to the text alone.
  std::string out(sodium_base64_encoded_len(data.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::optional<std::string> unbase64url(const std::string& text) {
  // Decoding shrinks the text, so a buffer as long as the input is enough.
  std::string out(text.size(), '\0');
  size_t len = 0;
  // With no end pointer passed, sodium fails on any character it cannot use, including "="
  // padding, instead of stopping there. Empty text decodes to an empty string, not to nullopt.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

// Returns the 32 raw bytes, not hex. The init/update/final form is used because it takes a key of
// any length, and the token key is 64 characters of hex text.
std::string hmac(const std::string& key, const std::string& data) {
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  crypto_auth_hmacsha256_final(&state, mac);
  return std::string(reinterpret_cast<char*>(mac), sizeof mac);
}

long long unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string bearer(const httplib::Request& req) {
  // The first header with a non-empty bearer value wins, so an Authorization header of another
  // scheme falls through to X-Authorization. The prefix is 7 characters long and matched with its
  // exact case.
  for (const char* name : {"Authorization", "X-Authorization"}) {
    std::string value = req.get_header_value(name);
    if (value.rfind("Bearer ", 0) == 0 && value.size() > 7) return value.substr(7);
  }
  return {};
}

// Everything that identifies a request's content, for idempotency.
std::string fingerprint(const httplib::Request& req) {
  // The target carries the query: "?delete_id=1" makes another request.
  std::string all = req.method + " " + (req.target.empty() ? req.path : req.target) + "\n" + req.body;
  // Multipart fields are parsed into files and not left in the body, so they are added here;
  // otherwise two different forms sent to one path would share a fingerprint.
  for (const auto& [name, part] : req.files) all += "\n" + name + "=" + part.filename + ":" + part.content;
  return sha256_hex(all);
}

}  // namespace

Json Faults::to_json() {
  // Locks the mutex itself, so a caller must have released it, as the faults route does by closing
  // its inner block first.
  std::lock_guard lock(mutex);
  return {{"delays", delay_ms},
          {"statuses", status},
          {"drop_next", drop_next},
          {"drop_path", drop_path},
          {"holds", hold_ms}};
}

// A query or form field wins over a multipart part of the same name. A part with a filename is an
// upload and reads as empty, so an empty result does not prove that the field was absent.
std::string param(const httplib::Request& req, const std::string& name) {
  if (req.has_param(name.c_str())) return req.get_param_value(name.c_str());
  auto it = req.files.find(name);
  if (it != req.files.end() && it->second.filename.empty()) return it->second.content;
  return {};
}

// Also true for an uploaded file, for which param() returns an empty string.
bool has_param(const httplib::Request& req, const std::string& name) {
  return req.has_param(name.c_str()) || req.files.count(name) > 0;
}

// The lenient reader: it never refuses. "12abc" gives 12, 3.9 gives 3, and null or "abc" gives 0.
// authenticate() relies on that, since an expiry it cannot read becomes 0 and so counts as past.
// Use amount_of() or id_of() where bad input must be reported.
long long number(const Json& v) {
  if (v.is_number()) return static_cast<long long>(v.get<double>());
  if (v.is_string()) {
    try {
      return static_cast<long long>(std::stod(v.get<std::string>()));
    } catch (...) {
      return 0;
    }
  }
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  return 0;
}

long long to_int(const std::string& text, const std::string& field) {
  try {
    size_t used = 0;
    long long v = std::stoll(text, &used);
    // stoll stops at the first character it cannot use, so "12x" parses as 12 with used at 2;
    // comparing with the full size refuses it. Text without digits and overflow both throw, and
    // reach the same failure below.
    if (used == text.size()) return v;
  } catch (...) {
  }
  throw ApiFailure(422, "Isian " + field + " harus berupa angka.");
}

namespace {

[[noreturn]] void invalid(const std::string& field) { throw ApiFailure(422, "Isian " + field + " tidak valid."); }

// A whole number from JSON (integer, or a float with no fraction) or from
// decimal text; nullopt when it is anything else or outside ±2^53.
std::optional<long long> whole(const Json& v) {
  // Beyond this a double no longer holds every whole number: 2^53 + 1 would read back as 2^53.
  constexpr double kExact = 9007199254740992.0;  // 2^53
  if (v.is_number_integer()) {
    // Checked before the signed read, because an unsigned value above the signed range would wrap:
    // 18446744073709551615 would become -1.
    if (v.is_number_unsigned() && v.get<unsigned long long>() > static_cast<unsigned long long>(kExact)) return {};
    long long n = v.get<long long>();
    if (n > kExact || n < -kExact) return {};
    return n;
  }
  double d;
  if (v.is_number_float()) {
    d = v.get<double>();
  } else if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    if (s.empty() || s.size() > 32) return {};
    char* end = nullptr;
    errno = 0;
    d = std::strtod(s.c_str(), &end);
    // strtod skips leading blanks and stops quietly at trailing junk, so both are tested here, and
    // errno catches values out of range. "12.0" and "1e3" pass as 12 and 1000; " 5", "5x" and
    // "1e999" do not.
    if (errno != 0 || end != s.c_str() + s.size() || std::isspace(static_cast<unsigned char>(s[0]))) return {};
  } else {
    return {};
  }
  // A fraction such as 12.5 is refused, not rounded. The range test has to come before the cast,
  // which is undefined for a double that does not fit.
  if (!std::isfinite(d) || std::trunc(d) != d || d > kExact || d < -kExact) return {};
  return static_cast<long long>(d);
}

}  // namespace

// Wrapping the text as a JSON string puts form fields under the same rules as JSON bodies.
long long to_amount(const std::string& text, const std::string& field) { return amount_of(Json(text), field); }

long long amount_of(const Json& v, const std::string& field) {
  auto n = whole(v);
  // Zero is a valid amount. invalid() does not return, so n holds a value on the next line.
  if (!n || *n < 0 || *n > kMaxAmount) invalid(field);
  return *n;
}

// Like to_amount(), but it also takes negative amounts down to -kMaxAmount.
long long signed_amount(const std::string& text, const std::string& field) {
  auto n = whole(Json(text));
  if (!n || *n < -kMaxAmount || *n > kMaxAmount) invalid(field);
  return *n;
}

// Ids start at 1, so 0, null and empty text are refused here before they reach a query.
long long id_of(const Json& v, const std::string& field) {
  auto n = whole(v);
  if (!n || *n < 1) invalid(field);
  return *n;
}

double quantity_of(const Json& v, const std::string& field) {
  double q;
  if (v.is_number() && !v.is_boolean()) {
    q = v.get<double>();
  } else if (v.is_string() && !v.get_ref<const std::string&>().empty()) {
    const std::string& s = v.get_ref<const std::string&>();
    char* end = nullptr;
    q = std::strtod(s.c_str(), &end);
    // The whole text must be consumed, so "2kg" is refused instead of being read as 2.
    if (end != s.c_str() + s.size()) invalid(field);
  } else {
    invalid(field);
  }
  // Thousandths at most: a quantity the shop can weigh or count, and one
  // whose line total is exact.
  if (!std::isfinite(q) || q <= 0 || q > kMaxQuantity) invalid(field);
  double milli = q * 1000;
  // The tolerance absorbs binary rounding. 1.25 gives 1250 and passes; 0.0005 gives 0.5, which is
  // half away from a whole number, and fails. Something like 1e-10 lies within the tolerance of
  // zero, so the second test is what refuses it.
  if (std::fabs(milli - std::round(milli)) > 1e-6 || std::round(milli) < 1) invalid(field);
  return q;
}

// Null counts as empty text, but a number or boolean is refused, not converted.
std::string text_of(const Json& v, const std::string& field) {
  if (v.is_null()) return {};
  if (!v.is_string()) invalid(field);
  return v.get<std::string>();
}

long long checked_sum(long long a, long long b) {
  long long out;
  // The builtin reports overflow without undefined behaviour, and the limit then applies on both
  // sides. A total built step by step through this function therefore stays within the limit after
  // each addition.
  if (__builtin_add_overflow(a, b, &out) || out > kMaxAmount || out < -kMaxAmount) {
    throw ApiFailure(422, "Jumlah melebihi batas yang dapat disimpan.");
  }
  return out;
}

// Local time with fixed-width fields from year to second, so the texts sort by time while the
// clock offset stays the same. reference() depends on the first seven characters being year and
// month.
std::string now_text() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
  return buffer;
}

// The result has twice as many characters as bytes asked for: random_hex(8) gives 16. The extra
// place in the buffer is for the NUL that sodium writes, which pop_back() removes.
std::string random_hex(size_t bytes) {
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  std::string out(bytes * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
  out.pop_back();
  return out;
}

std::string sha256_hex(const std::string& data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  std::string out(SHA256_DIGEST_LENGTH * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), digest, sizeof digest);
  out.pop_back();
  return out;
}

void send_json(httplib::Response& res, const Json& body, int status) {
  res.status = status;
  // Bytes that are not valid UTF-8 are replaced in the output; with the default handler dump()
  // would throw and the reply would be lost.
  res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

void send_failure(httplib::Response& res, int status, const std::string& message) {
  send_json(res, {{"success", false}, {"message", message}}, status);
}

// The resulting string carries its own salt and cost settings, so the same password hashes
// differently each time. Check one with crypto_pwhash_str_verify, not by comparing strings.
std::string hash_password(const std::string& password) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.c_str(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("out of memory hashing a password");
  }
  return out;
}

std::string issue_access_token(Store& store, long long user_id) {
  long long now = unix_now();
  std::string header = base64url(R"({"alg":"HS256","typ":"JWT"})");
  std::string payload = base64url(Json{
      {"sub", std::to_string(user_id)},
      {"iat", now},
      {"exp", now + store.settings.access_ttl},
      {"jti", random_hex(8)}}.dump());
  std::string signing = header + "." + payload;
  // The signature covers the encoded text, so the checker can sign the received characters again
  // without rebuilding the JSON.
  return signing + "." + base64url(hmac(store.settings.jwt_key, signing));
}

User authenticate(Store& store, const httplib::Request& req) {
  std::string token = bearer(req);
  if (token.empty()) throw ApiFailure(401, "Token tidak ditemukan.");
  auto first = token.find('.'), last = token.rfind('.');
  // Equal positions mean a single dot, and a token needs three parts.
  if (first == std::string::npos || first == last) throw ApiFailure(401, "Token tidak valid.");
  std::string signing = token.substr(0, last);
  auto signature = unbase64url(token.substr(last + 1));
  std::string expected = hmac(store.settings.jwt_key, signing);
  // The sizes must match first, because the comparison reads expected.size() bytes from both
  // sides. sodium_memcmp takes the same time wherever the bytes differ.
  if (!signature || signature->size() != expected.size() ||
      sodium_memcmp(signature->data(), expected.data(), expected.size()) != 0) {
    throw ApiFailure(401, "Token tidak valid.");
  }
  // Only now, with the signature matched, is the payload read. In "h.p.s" the dots are at 1 and 3,
  // so one character is taken from position 2.
  auto payload = unbase64url(token.substr(first + 1, last - first - 1));
  // With exceptions off, bad JSON gives a discarded value, which fails the object test just as
  // null does.
  Json claims = payload ? Json::parse(*payload, nullptr, false) : Json();
  if (!claims.is_object()) throw ApiFailure(401, "Token tidak valid.");
  // A token is already expired in the second named by exp. This message differs from the others,
  // so a client can tell an old token from a bad one.
  if (number(claims.value("exp", Json(0))) <= unix_now()) throw ApiFailure(401, "token_expired");
  Json user = store.db.one("SELECT * FROM users WHERE id = ?1", {to_int(claims.value("sub", ""), "sub")});
  // The signature may be good while the user's row is gone.
  if (user.is_null()) throw ApiFailure(401, "Token tidak valid.");
  return {user["id"].get<long long>(), user["username"].get<std::string>(), user};
}

// The first call for a name stores 1 and later calls add one. The update and the read take the
// database lock separately, so call this inside a Transaction, as handlers under authed() are;
// otherwise another thread could step in between and both would get the same number.
long long next_counter(Db& db, const std::string& name) {
  db.exec("INSERT INTO counters (name, value) VALUES (?1, 1) ON CONFLICT(name) DO UPDATE SET value = value + 1",
          {name});
  return db.scalar("SELECT value FROM counters WHERE name = ?1", {name}).get<long long>();
}

std::string reference(Db& db, const std::string& prefix) {
  std::string month = now_text().substr(0, 7);  // YYYY-MM
  month[4] = '/';
  // The counter's name includes the month, so numbering restarts at 1 each month. For prefix INV
  // the seventh call gives INV/YYYY/MM/0007; after 9999 the number simply grows to five digits.
  long long n = next_counter(db, prefix + "/" + month);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04lld", n);
  return prefix + "/" + month + "/" + buffer;
}

// Runs a handler inside one transaction and replays the stored answer when an idempotency key is
// repeated. A thrown ApiFailure unwinds the transaction first, undoing the handler's writes, and
// is then reported; a handler that only sends a failure and returns still has its writes
// committed. The store is captured by reference and must outlive the routes.
UserHandler authed(Store& store, Handler handler) {
  return {[&store, handler](const httplib::Request& req, httplib::Response& res, const User& user) {
    try {
      std::string key = req.get_header_value("Idempotency-Key");
      if (req.method == "GET" || key.empty()) {
        Transaction tx(store.db);
        handler(req, res, user);
        tx.commit();
        return;
      }
      // Opened before the lookup, so a second request with the same key waits for the first to
      // finish and then finds its row.
      Transaction tx(store.db);
      std::string print = fingerprint(req);
      // Keys are looked up per user, so two users may send the same key.
      Json seen = store.db.one("SELECT * FROM idempotency WHERE key = ?1 AND user_id = ?2", {key, user.id});
      if (!seen.is_null()) {
        if (seen["fingerprint"] != print) {
          send_failure(res, 409, "Idempotency-Key sudah dipakai untuk permintaan lain.");
        } else {
          res.status = static_cast<int>(seen["status"].get<long long>());
          res.set_content(seen["body"].get<std::string>(), "application/json");
          res.set_header("Idempotent-Replayed", "true");
        }
        // Leaving without a commit rolls back, which loses nothing because only a read has
        // happened.
        return;
      }
      handler(req, res, user);
      // Server errors are not recorded, so a retry with the same key runs the handler again. The
      // same goes for a thrown ApiFailure, which skips this insert. The row is committed together
      // with the handler's own writes, so neither can exist without the other.
      if (res.status < 500) {
        store.db.exec("INSERT INTO idempotency (key, user_id, fingerprint, status, body) VALUES (?1, ?2, ?3, ?4, ?5)",
                      {key, user.id, print, res.status, res.body});
      }
      tx.commit();
    } catch (const ApiFailure& failure) {
      send_failure(res, failure.status, failure.what());
    }
  }};
}

void add_auth_routes(Routes& routes, Store& store) {
  routes.add("POST", "/go-api/auth/login", Access::Open, [&store](const httplib::Request& req, httplib::Response& res) {
    std::string secret = req.get_header_value("X-App-Secret");
    if (secret.empty()) secret = param(req, "app_secret");
    if (secret != store.settings.app_secret) return send_failure(res, 403, "Aplikasi tidak dikenali.");
    std::string device = param(req, "device_id");
    if (device.empty()) device = req.get_header_value("X-Device-ID");
    if (device.empty()) return send_failure(res, 422, "Perangkat tidak dikenali.");
    Transaction tx(store.db);
    Json user = store.db.one("SELECT * FROM users WHERE username = ?1 OR email = ?1", {param(req, "username")});
    const std::string password = param(req, "password");
    // The null test must come first, as an unknown user has no hash to read. Both cases give the
    // same answer, so the reply does not tell which one was wrong.
    if (user.is_null() || crypto_pwhash_str_verify(user["password_hash"].get<std::string>().c_str(), password.c_str(),
                                                   password.size()) != 0) {
      return send_failure(res, 401, "Username atau password salah.");
    }
    long long id = user["id"].get<long long>();
    // One long-lived token per device: signing in again retires the old one.
    store.db.exec("UPDATE long_tokens SET revoked = 1 WHERE user_id = ?1 AND device_id = ?2", {id, device});
    // The client gets the 64 characters themselves while the table gets only their hash, so the
    // token cannot be read back later; refresh hashes what it receives to find the row.
    std::string token = random_hex(32);
    store.db.exec("INSERT INTO long_tokens (token, user_id, device_id, created_at) VALUES (?1, ?2, ?3, strftime('%s'))",
                  {sha256_hex(token), id, device});
    // Committed before the reply, so a client is not handed a token that was then rolled back.
    tx.commit();
    send_json(res, {{"success", true},
                    {"message", "Login berhasil."},
                    {"data",
                     {{"token", token},
                      {"access_token", issue_access_token(store, id)},
                      {"user", {{"id", id}, {"username", user["username"]}, {"email", user["email"]}}}}}});
  });

  routes.add("POST", "/go-api/auth/refresh", Access::Open, [&store](const httplib::Request& req, httplib::Response& res) {
    std::string token = bearer(req);
    Json row = store.db.one("SELECT * FROM long_tokens WHERE token = ?1 AND revoked = 0", {sha256_hex(token)});
    // An empty token has been hashed and looked up like any other, so it is refused here
    // explicitly. The long-lived token is not replaced and serves again until a new login on the
    // same device revokes it.
    if (token.empty() || row.is_null()) return send_failure(res, 401, "Sesi tidak berlaku. Silakan login kembali.");
    ++store.refreshes;
    send_json(res, {{"success", true},
                    {"data", {{"access_token", issue_access_token(store, row["user_id"].get<long long>())}}}});
  });

  // Going through authed() opens and commits a transaction, so a good answer also shows that the
  // database can take its write lock.
  routes.get("/go-api/health", authed(store, [](const httplib::Request&, httplib::Response& res, const User&) {
               send_json(res, {{"status", "success"}, {"time", now_text()}});
             }));
}

void add_control_routes(Routes& routes, Store& store) {
  // Test harness only: loopback, and the gate asks for the admin token printed at start.
  routes.add("POST", "/__control/faults", Access::Admin, [&store](const httplib::Request& req, httplib::Response& res) {
    Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object()) return send_failure(res, 400, "expected a JSON object");
    {
      std::lock_guard lock(store.faults.mutex);
      // Each key present replaces its whole setting and absent keys stay as they are:
      // {"drop_next": 2} leaves the delays alone, and {} just reads the current state back.
      if (body.contains("delays")) store.faults.delay_ms = body["delays"].get<std::map<std::string, int>>();
      if (body.contains("statuses")) store.faults.status = body["statuses"].get<std::map<std::string, int>>();
      if (body.contains("drop_next")) store.faults.drop_next = body["drop_next"].get<int>();
      if (body.contains("drop_path")) store.faults.drop_path = body["drop_path"].get<std::string>();
      if (body.contains("holds")) store.faults.hold_ms = body["holds"].get<std::map<std::string, int>>();
      // Applies to tokens issued from now on; those already handed out carry their own expiry.
      if (body.contains("access_ttl")) store.settings.access_ttl = body["access_ttl"].get<long>();
    }
    send_json(res, store.faults.to_json());
  });
  // What the shop holds, for tests that must count what was stored.
  routes.add("POST", "/__control/counts", Access::Admin, [&store](const httplib::Request&, httplib::Response& res) {
    Json out = Json::object();
    // SQL cannot bind a table name, so the names are joined in from this fixed list.
    for (const char* table :
         {"sales", "payments", "open_orders", "customers", "expenses", "registers", "register_cash"}) {
      out[table] = store.db.scalar(std::string("SELECT count(*) FROM ") + table);
    }
    out["registers_closed"] = store.db.scalar("SELECT count(*) FROM registers WHERE closed_at IS NOT NULL");
    out["refreshes"] = store.refreshes.load();
    send_json(res, out);
  });
  routes.add("POST", "/__control/mutations", Access::Admin, [&store](const httplib::Request& req, httplib::Response& res) {
    Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object()) return send_failure(res, 400, "expected a JSON object");
    // Missing fields get defaults, so an empty object adds a transfer of 0 dated today in local
    // time.
    long long id = store.db.exec(
        "INSERT INTO bank_mutations (bank, amount, sender_name, date) VALUES (?1, ?2, ?3, date('now','localtime'))",
        {body.value("bank", "TRANSFER BCA"), amount_of(body.value("amount", Json(0)), "amount"),
         body.value("sender_name", "")});
    send_json(res, {{"id", id}});
  });
}

}  // namespace demo
