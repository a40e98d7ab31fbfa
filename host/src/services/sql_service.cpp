#include "services/sql_service.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <system_error>

#include "common/json.h"

namespace sarivo {

namespace {

constexpr std::string_view kPrefix = "sqlite:";

struct StatementCloser {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

// The position a parameter takes in `values`: "$3", "?3", ":3", "@3" and a bare
// "?" (numbered by SQLite) all map by number, wherever they appear.
std::optional<int> parameter_number(sqlite3_stmt* stmt, int index) {
  const char* name = sqlite3_bind_parameter_name(stmt, index);
  if (name == nullptr) return index;
  std::string_view digits(name + 1);
  if (digits.empty()) return std::nullopt;
  int number = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (ec != std::errc() || end != digits.data() + digits.size() || number < 1) return std::nullopt;
  return number;
}

Result<void> bind_values(sqlite3_stmt* stmt, const Json& values) {
  int count = sqlite3_bind_parameter_count(stmt);
  for (int i = 1; i <= count; ++i) {
    auto number = parameter_number(stmt, i);
    if (!number) {
      return Failure{std::string("unsupported query parameter ") + sqlite3_bind_parameter_name(stmt, i) +
                     ": use $1, $2, ..."};
    }
    if (static_cast<size_t>(*number) > values.size()) {
      return Failure{"no value bound for parameter $" + std::to_string(*number)};
    }
    const Json& v = values[static_cast<size_t>(*number - 1)];
    int rc = SQLITE_OK;
    if (v.is_null()) {
      rc = sqlite3_bind_null(stmt, i);
    } else if (v.is_boolean()) {
      rc = sqlite3_bind_int(stmt, i, v.get<bool>() ? 1 : 0);
    } else if (v.is_number_integer()) {
      rc = v.is_number_unsigned() && v.get<std::uint64_t>() > INT64_MAX
               ? sqlite3_bind_double(stmt, i, v.get<double>())
               : sqlite3_bind_int64(stmt, i, v.get<std::int64_t>());
    } else if (v.is_number_float()) {
      rc = sqlite3_bind_double(stmt, i, v.get<double>());
    } else if (v.is_string()) {
      const auto& s = v.get_ref<const std::string&>();
      rc = sqlite3_bind_text64(stmt, i, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else {
      // Arrays and objects are stored as their JSON text.
      std::string text = json_text(v);
      rc = sqlite3_bind_text64(stmt, i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) return Failure{sqlite3_errstr(rc)};
  }
  return {};
}

Json column_value(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(stmt, column);
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
    }
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, column));
      Json out = Json::array();
      for (int i = 0, n = sqlite3_column_bytes(stmt, column); i < n; ++i) out.push_back(bytes[i]);
      return out;
    }
    default:
      return nullptr;
  }
}

// The page's SQL stays inside its own file: no other database is attached
// (VACUUM INTO attaches its target too). A nameless one is a private
// temporary database, which a plain VACUUM attaches on its own.
int authorize(void*, int action, const char* file, const char*, const char*, const char*) {
  if (action != SQLITE_ATTACH) return SQLITE_OK;
  return file == nullptr || *file == '\0' ? SQLITE_OK : SQLITE_DENY;
}

bool blank(const char* from, const char* to) {
  return std::all_of(from, to, [](char c) { return std::isspace(static_cast<unsigned char>(c)) || c == ';'; });
}

// Runs every statement of `query` in turn. For each result row calls on_row.
// Returns the number of rows the statements changed.
template <typename OnRow>
Result<long long> run_each(sqlite3* db, const std::string& query, const Json& values, OnRow&& on_row,
                           const std::function<bool()>& before_several) {
  const char* tail = query.c_str();
  const char* end = tail + query.size();
  bool any = false;
  long long changes = 0;
  while (tail < end) {
    sqlite3_stmt* raw = nullptr;
    const char* next = nullptr;
    int rc = sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &raw, &next);
    Statement stmt(raw);
    if (rc != SQLITE_OK) return Failure{sqlite3_errmsg(db)};
    if (tail == query.c_str() && !blank(next, end) && !before_several()) {
      return Failure{std::string("cannot begin the call's transaction: ") + sqlite3_errmsg(db)};
    }
    tail = next;
    if (!stmt) continue;  // whitespace or comment only
    any = true;
    if (auto bound = bind_values(stmt.get(), values); !bound) return bound.failure();
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) on_row(stmt.get());
    if (rc != SQLITE_DONE) return Failure{sqlite3_errmsg(db)};
    if (sqlite3_stmt_readonly(stmt.get()) == 0) changes += sqlite3_changes64(db);
  }
  if (!any) return Failure{"empty query"};
  return changes;
}

// One call is all-or-nothing: when it holds several statements, a failure
// halfway undoes the ones before it (a savepoint nests in the page's own
// transaction, if one is open).
// Its commit is checked too: a call whose commit fails (a full disk, a
// deferred constraint) is a failure and leaves nothing behind.
template <typename OnRow>
Result<long long> run_statements(sqlite3* db, const std::string& query, const Json& values, OnRow&& on_row) {
  bool wrapped = false;
  bool outermost = false;
  auto changes = run_each(db, query, values, std::forward<OnRow>(on_row), [&] {
    outermost = sqlite3_get_autocommit(db) != 0;
    wrapped = sqlite3_exec(db, "SAVEPOINT sarivo_call", nullptr, nullptr, nullptr) == SQLITE_OK;
    return wrapped;
  });
  if (!wrapped) return changes;
  if (!changes) {
    sqlite3_exec(db, "ROLLBACK TO sarivo_call", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "RELEASE sarivo_call", nullptr, nullptr, nullptr);
    return changes;
  }
  if (sqlite3_exec(db, "RELEASE sarivo_call", nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::string error = sqlite3_errmsg(db);
    if (outermost && sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return Failure{error};
  }
  return changes;
}

}  // namespace

std::optional<std::string> sqlite_file_name(const std::string& db) {
  if (db.rfind(kPrefix, 0) != 0) return std::nullopt;
  std::string name = db.substr(kPrefix.size());
  if (name.empty() || name == "." || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name.find("..") != std::string::npos || name.find('\0') != std::string::npos ||
      name.find(':') != std::string::npos) {
    return std::nullopt;
  }
  return name;
}

void SqlService::Closer::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

SqlService::SqlService(std::filesystem::path folder, bool auto_open)
    : folder_(std::move(folder)), auto_open_(auto_open) {}

SqlService::~SqlService() = default;

Result<sqlite3*> SqlService::open_locked(const std::string& db) {
  if (auto it = open_.find(db); it != open_.end()) return it->second.get();
  auto name = sqlite_file_name(db);
  if (!name) return Failure{"invalid database name " + db + ": expected sqlite: and a plain file name"};
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) return Failure{"cannot create " + folder_.string() + ": " + ec.message()};
  sqlite3* raw = nullptr;
  std::string path = (folder_ / *name).string();
  int rc =
      sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  Connection conn(raw);
  if (rc != SQLITE_OK) return Failure{"cannot open " + path + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc))};
  sqlite3_busy_timeout(raw, 5000);
  // A write-ahead log from the first transaction: one flush per commit
  // instead of a rollback journal's three or four (a sale's record before its
  // request, every picture kept). FULL keeps each commit through a power cut;
  // the log is trimmed back after a large write (a catalog). The mode comes
  // last: should it fail (the file busy past the timeout), the rest holds and
  // the database keeps the journal it had.
  sqlite3_exec(raw, "PRAGMA synchronous=FULL; PRAGMA journal_size_limit=8388608; PRAGMA journal_mode=WAL", nullptr,
               nullptr, nullptr);
  sqlite3_set_authorizer(raw, authorize, nullptr);
  sqlite3_extended_result_codes(raw, 1);
  return open_.emplace(db, std::move(conn)).first->second.get();
}

Result<sqlite3*> SqlService::connection(const std::string& db) {
  if (auto it = open_.find(db); it != open_.end()) return it->second.get();
  if (auto_open_) return open_locked(db);
  return Failure{"database " + db + " is not loaded"};
}

CommandResult SqlService::load(const std::string& db) {
  std::lock_guard lock(mutex_);
  if (auto opened = open_locked(db); !opened) return opened.failure();
  return CommandResult::success(db);
}

CommandResult SqlService::execute(const std::string& db, const std::string& query, const Json& values) {
  std::lock_guard lock(mutex_);
  auto conn = connection(db);
  if (!conn) return conn.failure();
  auto changes = run_statements(conn.value(), query, values, [](sqlite3_stmt*) {});
  if (!changes) return changes.failure();
  return CommandResult::success(
      {{"rowsAffected", changes.value()}, {"lastInsertId", sqlite3_last_insert_rowid(conn.value())}});
}

CommandResult SqlService::select(const std::string& db, const std::string& query, const Json& values) {
  std::lock_guard lock(mutex_);
  auto conn = connection(db);
  if (!conn) return conn.failure();
  Json rows = Json::array();
  auto ran = run_statements(conn.value(), query, values, [&rows](sqlite3_stmt* stmt) {
    Json row = Json::object();
    for (int c = 0, n = sqlite3_column_count(stmt); c < n; ++c)
      row[sqlite3_column_name(stmt, c)] = column_value(stmt, c);
    rows.push_back(std::move(row));
  });
  if (!ran) return ran.failure();
  return CommandResult::success(std::move(rows));
}

namespace {

// How much of `bytes` holds whole UTF-8 characters (a character cut at the end is left out).
std::size_t whole_characters(std::string_view bytes) {
  const std::size_t n = bytes.size();
  for (std::size_t back = 1; back <= 4 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(bytes[n - back]);
    if ((c & 0xC0) == 0x80) continue;
    const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    return back < length ? n - back : n;
  }
  return n;
}

struct BlobCloser {
  void operator()(sqlite3_blob* blob) const { sqlite3_blob_close(blob); }
};

}  // namespace

CommandResult SqlService::text_part(const std::string& db, const char* table, const char* column, long long rowid,
                                    long long offset, long long limit) {
  std::lock_guard lock(mutex_);
  auto conn = connection(db);
  if (!conn) return conn.failure();
  sqlite3_blob* raw = nullptr;
  int rc = sqlite3_blob_open(conn.value(), "main", table, column, rowid, 0, &raw);
  std::unique_ptr<sqlite3_blob, BlobCloser> blob(raw);
  if (rc != SQLITE_OK) return CommandResult::failure(sqlite3_errmsg(conn.value()));
  const long long size = sqlite3_blob_bytes(blob.get());
  const long long from = std::clamp(offset, 0LL, size);
  std::string bytes(static_cast<std::size_t>(std::clamp(limit, 0LL, size - from)), '\0');
  if (!bytes.empty()) {
    rc = sqlite3_blob_read(blob.get(), bytes.data(), static_cast<int>(bytes.size()), static_cast<int>(from));
    if (rc != SQLITE_OK) return CommandResult::failure(sqlite3_errmsg(conn.value()));
  }
  if (from + static_cast<long long>(bytes.size()) < size) bytes.resize(whole_characters(bytes));
  const long long next = from + static_cast<long long>(bytes.size());
  return CommandResult::success({{"text", std::move(bytes)}, {"next", next}, {"size", size}});
}

CommandResult SqlService::close(const std::string& db) {
  std::lock_guard lock(mutex_);
  open_.erase(db);
  return CommandResult::success();
}

}  // namespace sarivo
