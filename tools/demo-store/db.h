#pragma once
// A thin SQLite wrapper for the demo store: one connection, statements bound
// by position, rows as JSON objects.

#include <sqlite3.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace demo {

using Json = nlohmann::json;

class Db {
 public:
  explicit Db(const std::string& path);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // Runs a statement with values bound to ?1, ?2, ...; returns the rows.
  // Values come as an array, or as a braced list (never read as one JSON
  // value: {x} of a single JSON x would otherwise copy x, not wrap it).
  Json query(const std::string& sql, const Json& values);
  Json query(const std::string& sql, std::initializer_list<Json> values = {}) {
    return query(sql, Json::array_t(values));
  }
  // The first row, or null.
  Json one(const std::string& sql, const Json& values);
  Json one(const std::string& sql, std::initializer_list<Json> values = {}) {
    return one(sql, Json(Json::array_t(values)));
  }
  // The first column of the first row, or null.
  Json scalar(const std::string& sql, const Json& values);
  Json scalar(const std::string& sql, std::initializer_list<Json> values = {}) {
    return scalar(sql, Json(Json::array_t(values)));
  }
  // Returns the last insert id.
  long long exec(const std::string& sql, const Json& values);
  long long exec(const std::string& sql, std::initializer_list<Json> values = {}) {
    return exec(sql, Json(Json::array_t(values)));
  }
  void script(const std::string& sql);

  // Everything a request does happens under this lock, in one transaction.
  std::recursive_mutex& lock() { return mutex_; }

 private:
  sqlite3* db_ = nullptr;
  std::recursive_mutex mutex_;
};

// A transaction that rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(Db& db) : db_(db), guard_(db.lock()) { db_.script("BEGIN IMMEDIATE"); }
  ~Transaction() {
    if (!done_) db_.script("ROLLBACK");
  }
  void commit() {
    db_.script("COMMIT");
    done_ = true;
  }

 private:
  Db& db_;
  std::lock_guard<std::recursive_mutex> guard_;
  bool done_ = false;
};

// A refusal the API reports as {success:false, message} with a status.
struct ApiFailure : std::runtime_error {
  int status;
  ApiFailure(int s, const std::string& message) : std::runtime_error(message), status(s) {}
};

}  // namespace demo
