#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/result.h"

struct sqlite3;

namespace sarivo {

// SQLite connections named "sqlite:FILE", FILE resolved inside the per-user
// configuration folder. Connections stay open until closed or the process ends.
class SqlService {
 public:
  // auto_open: a connection is opened on first use without sql_load (the
  // headless runner, where every run is a fresh process).
  SqlService(std::filesystem::path folder, bool auto_open);
  ~SqlService();
  SqlService(const SqlService&) = delete;
  SqlService& operator=(const SqlService&) = delete;

  CommandResult load(const std::string& db);
  CommandResult execute(const std::string& db, const std::string& query, const Json& values);
  CommandResult select(const std::string& db, const std::string& query, const Json& values);
  CommandResult close(const std::string& db);

  // Bytes [offset, offset + limit) of the text in `column` of the row `rowid`
  // of `table`, read without loading the rest of the value, cut back to whole
  // UTF-8 characters: {text, next, size}.
  // `table` and `column` are the caller's own names, never the page's.
  CommandResult text_part(const std::string& db, const char* table, const char* column, long long rowid,
                          long long offset, long long limit);

 private:
  struct Closer {
    void operator()(sqlite3* db) const;
  };
  using Connection = std::unique_ptr<sqlite3, Closer>;

  Result<sqlite3*> connection(const std::string& db);
  Result<sqlite3*> open_locked(const std::string& db);

  std::filesystem::path folder_;
  bool auto_open_;
  std::mutex mutex_;
  std::map<std::string, Connection> open_;
};

// "sqlite:NAME" -> NAME when NAME is a plain file name, else nullopt.
std::optional<std::string> sqlite_file_name(const std::string& db);

}  // namespace sarivo
