/*
 * Runs SQL on one shared SQLite connection and converts between JSON values and SQLite's column
 * types. query() does the work of preparing, binding and stepping; one(), scalar() and exec() are
 * built on it, while script() runs plain SQL with nothing bound. Each call takes the same
 * recursive mutex, so a thread that already holds it through a Transaction can keep calling in
 * while others wait. SQLite errors in running statements surface as std::runtime_error.
 */
#include "db.h"

namespace demo {

namespace {

// Lets unique_ptr release the statement on every way out of query(), including a throw while
// binding or stepping.
struct Finalize {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

void bind(sqlite3_stmt* stmt, const Json& values) {
  if (!values.is_array()) throw std::logic_error("query values must be an array");
  for (size_t i = 0; i < values.size(); ++i) {
    const Json& v = values[i];
    // SQLite numbers its parameters from 1, so values[0] goes to ?1.
    int at = static_cast<int>(i + 1);
    if (v.is_null()) {
      sqlite3_bind_null(stmt, at);
    } else if (v.is_boolean()) {
      sqlite3_bind_int(stmt, at, v.get<bool>());
    } else if (v.is_number_integer()) {
      sqlite3_bind_int64(stmt, at, v.get<long long>());
    } else if (v.is_number()) {
      sqlite3_bind_double(stmt, at, v.get<double>());
    } else if (v.is_string()) {
      const auto& s = v.get_ref<const std::string&>();
      sqlite3_bind_text64(stmt, at, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else if (v.is_binary()) {
      const auto& b = v.get_binary();
      sqlite3_bind_blob64(stmt, at, b.data(), b.size(), SQLITE_TRANSIENT);
    } else {
      std::string s = v.dump();
      // SQLITE_TRANSIENT makes SQLite take its own copy, which is essential here because s is gone
      // before the statement runs. Arrays and objects are thus stored as JSON text.
      sqlite3_bind_text64(stmt, at, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
  }
}

}  // namespace

Db::Db(const std::string& path) {
  if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot open " + path);
  // Wait up to five seconds for a lock held by another connection before failing as busy.
  sqlite3_busy_timeout(db_, 5000);
  // WAL with NORMAL sync: durable at checkpoints, never corrupt, no fsync per request.
  script("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
}

Db::~Db() { sqlite3_close(db_); }

Json Db::query(const std::string& sql, const Json& values) {
  // Held until the rows are read, so that the error text, which belongs to the connection, is
  // still the one for this statement.
  std::lock_guard guard(mutex_);
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
    throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
  }
  std::unique_ptr<sqlite3_stmt, Finalize> stmt(raw);
  bind(raw, values);
  Json rows = Json::array();
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    Json row = Json::object();
    for (int c = 0; c < sqlite3_column_count(raw); ++c) {
      const char* name = sqlite3_column_name(raw, c);
      switch (sqlite3_column_type(raw, c)) {
        case SQLITE_INTEGER:
          row[name] = sqlite3_column_int64(raw, c);
          break;
        case SQLITE_FLOAT: {
          // Whole quantities read back as integers, as a client expects them.
          double d = sqlite3_column_double(raw, c);
          // 2.0 comes back as 2, while 2.5 stays a double.
          if (d == static_cast<double>(static_cast<long long>(d)) && d > -1e15 && d < 1e15) {
            row[name] = static_cast<long long>(d);
          } else {
            row[name] = d;
          }
          break;
        }
        case SQLITE_TEXT:
          row[name] = reinterpret_cast<const char*>(sqlite3_column_text(raw, c));
          break;
        case SQLITE_BLOB: {
          const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(raw, c));
          row[name] = Json::binary(std::vector<std::uint8_t>(p, p + sqlite3_column_bytes(raw, c)));
          break;
        }
        default:
          // NULL columns end up here. If two columns share a name the later one overwrites the
          // earlier, so joins need aliases.
          row[name] = nullptr;
      }
    }
    rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
  return rows;
}

Json Db::one(const std::string& sql, const Json& values) {
  Json rows = query(sql, values);
  return rows.empty() ? Json() : rows[0];
}

Json Db::scalar(const std::string& sql, const Json& values) {
  Json row = one(sql, values);
  // The row object is sorted by key, not by column order, so select a single column: with several,
  // the one whose name sorts first is returned.
  return row.is_object() && !row.empty() ? row.begin().value() : Json();
}

long long Db::exec(const std::string& sql, const Json& values) {
  // Keeps another thread's insert from changing the row id between the two calls. query() locks
  // again, which works only because the mutex is recursive. After a statement that inserts
  // nothing, the id is that of an earlier insert.
  std::lock_guard guard(mutex_);
  query(sql, values);
  return sqlite3_last_insert_rowid(db_);
}

void Db::script(const std::string& sql) {
  std::lock_guard guard(mutex_);
  char* error = nullptr;
  // Unlike query(), this runs several statements separated by semicolons. The message is allocated
  // by SQLite, so it is copied and freed before the throw.
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string text = error ? error : "sqlite error";
    sqlite3_free(error);
    throw std::runtime_error(text);
  }
}

}  // namespace demo
