/*
 * Runs SqlService against real SQLite files and checks what a caller gets back as JSON. The
 * fixture gives each test an empty folder, the test builds a service on it, and `ok()` unwraps the
 * calls that must succeed. Services built with `false` need `load()` before a query; those built
 * with `true` are queried here without one. Later steps of a test read the rows its earlier steps
 * left, so the order of calls within a test matters, while tests share nothing.
 */
#include "services/sql_service.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace sarivo {
namespace {

class SqlServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep parallel runs and other tests out of this folder.
    folder_ =
        std::filesystem::temp_directory_path() / ("sarivo-sql-" + std::to_string(getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A crashed run skips TearDown, and process ids are reused, so leftovers are cleared first.
    // The folder is not created here; the service has to cope with its absence.
    std::filesystem::remove_all(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Unwraps a result that must be a success. A failure is recorded but does not stop the test: the
  // caller goes on with a null Json, so its later checks may fail too.
  Json ok(const CommandResult& r) {
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? r.value() : Json();
  }

  std::filesystem::path folder_;
};

TEST_F(SqlServiceTest, CreatesUpsertsAndSelectsInAFileInsideTheFolder) {
  SqlService sql(folder_, false);
  const std::string db = "sqlite:sarivo-pos.db";
  EXPECT_EQ(ok(sql.load(db)), db);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "sarivo-pos.db"));
  ok(sql.execute(db, "CREATE TABLE IF NOT EXISTS pos_t (host TEXT PRIMARY KEY, n INTEGER, r REAL, body TEXT)",
                 Json::array()));
  const char* upsert =
      "INSERT INTO pos_t (host, n, r, body) VALUES ($1, $2, $3, $4) "
      "ON CONFLICT(host) DO UPDATE SET n = excluded.n, r = excluded.r, body = excluded.body";
  Json first = ok(sql.execute(db, upsert, {"a", 1, 0.5, "satu"}));
  EXPECT_EQ(first["rowsAffected"], 1);
  // The primary key is TEXT, so the table keeps SQLite's implicit integer rowid, and the first row
  // gets 1.
  EXPECT_EQ(first["lastInsertId"], 1);
  // The same host hits the ON CONFLICT branch: row `a` is updated, not added, which is why the
  // count at the end is 2 after three upserts.
  ok(sql.execute(db, upsert, {"a", 2, nullptr, "dua ✓"}));
  // 9007199254740991 is 2^53 - 1, the top of the range in which a double holds every integer
  // exactly. The object is bound as its JSON text, so `body` reads back as a string.
  ok(sql.execute(db, upsert, {"b", 9007199254740991LL, 1.25, Json{{"k", 1}}}));

  Json rows = ok(sql.select(db, "SELECT host, n, r, body FROM pos_t ORDER BY host", Json::array()));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (Json{{"host", "a"}, {"n", 2}, {"r", nullptr}, {"body", "dua ✓"}}));
  EXPECT_EQ(rows[1]["n"], 9007199254740991LL);
  EXPECT_EQ(rows[1]["r"], 1.25);
  EXPECT_EQ(rows[1]["body"], "{\"k\":1}");

  // Data survives closing and reopening the connection.
  ok(sql.close(db));
  // This service was built with `false`, so a closed database stays closed until the next
  // `load()`.
  EXPECT_FALSE(sql.select(db, "SELECT 1", Json::array()).ok());
  ok(sql.load(db));
  EXPECT_EQ(ok(sql.select(db, "SELECT count(*) AS c FROM pos_t", Json::array()))[0]["c"], 2);
}

TEST_F(SqlServiceTest, BindsNumberedParametersByNumberWhateverTheirOrder) {
  SqlService sql(folder_, true);
  const std::string db = "sqlite:p.db";
  // SQLite itself treats `$2` as a name and numbers names by first appearance, which would give
  // `$2` the first value. Binding must go by the digits instead: `$2 || $1` with x and y gives yx.
  Json rows = ok(sql.select(db, "SELECT $2 AS b, $1 AS a, $2 || $1 AS ba, ?3 AS c", {"x", "y", 7}));
  EXPECT_EQ(rows[0], (Json{{"b", "y"}, {"a", "x"}, {"ba", "yx"}, {"c", 7}}));
  // SQLite has no boolean type, so `true` comes back as the integer 1.
  EXPECT_EQ(ok(sql.select(db, "SELECT ? AS one, ? AS two", {1, true}))[0], (Json{{"one", 1}, {"two", 1}}));
  // A missing value or a named parameter is an error, not a silent NULL.
  EXPECT_FALSE(sql.select(db, "SELECT $3", {1, 2}).ok());
  EXPECT_FALSE(sql.select(db, "SELECT :name", {1}).ok());
}

TEST_F(SqlServiceTest, ValuesNeverChangeWhatTheQueryDoes) {
  SqlService sql(folder_, true);
  const std::string db = "sqlite:s.db";
  ok(sql.execute(db, "CREATE TABLE t (v TEXT)", Json::array()));
  ok(sql.execute(db, "INSERT INTO t (v) VALUES ($1)", {"x'); DROP TABLE t; --"}));
  // The text comes back whole from a table that still exists, so it was bound as a value and not
  // pasted into the statement.
  EXPECT_EQ(ok(sql.select(db, "SELECT v FROM t", Json::array()))[0]["v"], "x'); DROP TABLE t; --");
}

TEST_F(SqlServiceTest, ReportsSqlErrorsAndRefusesNamesOutsideTheFolder) {
  SqlService sql(folder_, false);
  EXPECT_FALSE(sql.execute("sqlite:never-loaded.db", "SELECT 1", Json::array()).ok());
  // Covers parent and nested paths, an absolute path, both kinds of slash, an empty name, another
  // scheme, no scheme and the in-memory database.
  for (const char* bad : {"sqlite:../x.db", "sqlite:a/b.db", "sqlite:/etc/passwd", "sqlite:..",
                          "sqlite:", "sqlite:a\\b.db", "postgres:x", "sarivo-pos.db", "sqlite::memory:"}) {
    EXPECT_FALSE(sql.load(bad).ok()) << bad;
  }
  EXPECT_FALSE(std::filesystem::exists(folder_.parent_path() / "x.db"));
  const std::string db = "sqlite:e.db";
  ok(sql.load(db));
  CommandResult bad = sql.select(db, "SELEKT 1", Json::array());
  ASSERT_FALSE(bad.ok());
  // Only a fragment is compared, so the error must carry SQLite's own explanation but may have
  // other text around it.
  EXPECT_NE(bad.error().find("syntax error"), std::string::npos) << bad.error();
  EXPECT_FALSE(sql.select(db, "   ", Json::array()).ok());
}

TEST_F(SqlServiceTest, NothingReachesOutsideTheFileAndVacuumStillWorks) {
  SqlService sql(folder_, true);
  const std::string db = "sqlite:o.db";
  // Lies beside the test folder, where TearDown would not remove it; the process id keeps it from
  // matching another run's file.
  auto elsewhere = folder_.parent_path() / ("sarivo-elsewhere-" + std::to_string(getpid()) + ".db");
  for (const std::string& query : {"ATTACH DATABASE '" + elsewhere.string() + "' AS x",
                                   "VACUUM INTO '" + elsewhere.string() + "'", std::string("ATTACH ':memory:' AS m")}) {
    CommandResult r = sql.execute(db, query, Json::array());
    EXPECT_FALSE(r.ok()) << query;
    // The fragment fits both "not authorized" and "authorization denied", the two ways SQLite
    // words a refusal by its authorizer.
    EXPECT_NE(r.error().find("authoriz"), std::string::npos) << r.error();
  }
  EXPECT_FALSE(std::filesystem::exists(elsewhere));
  ok(sql.execute(db, "CREATE TABLE t (v)", Json::array()));
  // SQLite carries out a plain VACUUM by attaching a temporary database of its own, so a blanket
  // ban on attaching would break this call as well.
  ok(sql.execute(db, "VACUUM", Json::array()));
}

TEST_F(SqlServiceTest, ACallWithSeveralStatementsIsAllOrNothing) {
  SqlService sql(folder_, true);
  const std::string db = "sqlite:a.db";
  ok(sql.execute(db, "CREATE TABLE t (v TEXT NOT NULL)", Json::array()));
  auto count = [&] { return ok(sql.select(db, "SELECT count(*) AS c FROM t", Json::array()))[0]["c"]; };
  // The first insert is valid and the second breaks NOT NULL; a count of 0 afterwards shows the
  // first was undone.
  EXPECT_FALSE(sql.execute(db, "INSERT INTO t VALUES ('a'); INSERT INTO t VALUES (NULL)", Json::array()).ok());
  EXPECT_EQ(count(), 0);
  EXPECT_FALSE(sql.select(db, "DELETE FROM t; SELEKT", Json::array()).ok());
  // Both statements use `$1` and both get "b": the values belong to the whole call and are not
  // used up by the first statement. The affected rows are summed, 1 + 1.
  Json both = ok(sql.execute(db, "INSERT INTO t VALUES ($1); INSERT INTO t VALUES ($1);", {"b"}));
  EXPECT_EQ(both["rowsAffected"], 2);
  EXPECT_EQ(count(), 2);
  // Inside the page's own transaction, a failed call undoes only itself.
  ok(sql.execute(db, "BEGIN", Json::array()));
  ok(sql.execute(db, "INSERT INTO t VALUES ('c')", Json::array()));
  EXPECT_FALSE(sql.execute(db, "DELETE FROM t; INSERT INTO t VALUES (NULL)", Json::array()).ok());
  ok(sql.execute(db, "COMMIT", Json::array()));
  // The two "b" rows and "c" remain: the failed call's DELETE was undone, yet the insert before it
  // in the same transaction was kept.
  EXPECT_EQ(count(), 3);
}

TEST_F(SqlServiceTest, ACallWhoseCommitFailsIsAFailureAndLeavesNothing) {
  SqlService sql(folder_, true);
  const std::string db = "sqlite:a.db";
  // A deferred constraint is judged at the commit: every statement passes, the commit does not.
  ok(sql.execute(db, "PRAGMA foreign_keys = ON", Json::array()));  // not inside a transaction: a call of its own
  ok(sql.execute(db,
                 "CREATE TABLE parent (id INTEGER PRIMARY KEY); "
                 "CREATE TABLE child (parent INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)",
                 Json::array()));
  auto count = [&] { return ok(sql.select(db, "SELECT count(*) AS c FROM child", Json::array()))[0]["c"]; };
  // Neither 7 nor 8 exists in `parent`, but the deferred check lets both inserts pass.
  CommandResult failed = sql.execute(db, "INSERT INTO child VALUES (7); INSERT INTO child VALUES (8)", Json::array());
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().find("FOREIGN KEY"), std::string::npos) << failed.error();
  EXPECT_EQ(count(), 0);
  // No transaction is left open behind it: the next call commits on its own.
  ok(sql.execute(db, "INSERT INTO parent VALUES (7); INSERT INTO child VALUES (7)", Json::array()));
  // Parent 7 now exists at the commit, so the same kind of insert succeeds. A transaction left
  // open by the failed call would have disturbed this one.
  EXPECT_EQ(count(), 1);
}

TEST_F(SqlServiceTest, WritesGoThroughALogThatIsTrimmedAfterALargeWrite) {
  SqlService sql(folder_, true);
  const std::string db = "sqlite:c.db";
  const auto log = folder_ / "c.db-wal";
  ok(sql.execute(db, "CREATE TABLE t (v BLOB)", Json::array()));
  ok(sql.execute(db, "INSERT INTO t VALUES (zeroblob(12000000))", Json::array()));  // a catalog's size
  ASSERT_TRUE(std::filesystem::exists(log));
  // The write-ahead log stores whole page images with a header for each, so it grows beyond the
  // 12,000,000 bytes of the blob.
  EXPECT_GT(std::filesystem::file_size(log), 12000000u);
  // The next writes start the log over once the large one is checkpointed: it shrinks back.
  for (int i = 0; i < 3; ++i) ok(sql.execute(db, "INSERT INTO t VALUES (x'00')", Json::array()));
  // 8388608 bytes is 8 MiB, less than the large write needed, so the check passes only if the file
  // was really cut down.
  EXPECT_LE(std::filesystem::file_size(log), 8388608u);
  EXPECT_EQ(ok(sql.select(db, "SELECT count(*) AS c FROM t", Json::array()))[0]["c"], 4);
}

}  // namespace
}  // namespace sarivo
