// The catalog's list kept off the bridge: written from the store's answer
// into a real SQLite file, and read back in parts.
#include <gtest/gtest.h>

#include <mutex>

#include "bridge/dispatch.h"
#include "commands/commands.h"
#include "https_peer.h"
#include "services/http_client.h"
#include "services/sql_service.h"

namespace sarivo {
namespace {

using testing::HttpsPeer;

class CatalogCache : public ::testing::Test {
 protected:
  void SetUp() override {
    ca_file_ = folder_ / "ca.pem";
    std::filesystem::create_directories(folder_);
    HttpsPeer::write(ca_file_, ca_.cert_pem);
    testing::set_env("SARIVO_EXTRA_CA_CERTS", ca_file_.string());
    peer_.server().Get("/catalog", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      res.status = status_;
      res.set_content(body_, "application/json");
    });
    peer_.start();
    ASSERT_TRUE(sql_.load(db_).ok());
  }
  void TearDown() override {
    set_http_pool_limits({});
    (void)sql_.close(db_);
    std::filesystem::remove_all(folder_);
  }

  void answer(int status, std::string body) {
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ = std::move(body);
  }

  CommandResult run(const std::string& command, const Json& args) {
    auto prepared = table_.prepare(command, args, true);
    if (!prepared.ok()) return CommandResult::failure("REFUSED " + prepared.error());
    return run_command(prepared.value(), ctx_);
  }

  Json fetch_args(const std::string& url) const {
    return {{"request", {{"url", url}, {"method", "GET"}, {"headers", Json::object()}}},
            {"db", db_},
            {"scope", "https://toko"},
            {"warehouseId", "1"}};
  }

  Json stored() {
    auto rows = sql_.select(db_, "SELECT products_json FROM pos_product_catalog WHERE scope = $1 AND warehouse_id = $2",
                            Json::array({"https://toko", "1"}));
    return rows.ok() && !rows.value().empty() ? rows.value()[0]["products_json"] : Json();
  }

  // The stored text read back part by part, `limit` bytes at most each.
  Result<std::string> read_all(long long limit) {
    std::string text;
    long long offset = 0;
    for (int parts = 0; parts < 100000; ++parts) {
      auto part = run("read_catalog_cache", {{"db", db_},
                                             {"scope", "https://toko"},
                                             {"warehouseId", "1"},
                                             {"offset", offset},
                                             {"limit", limit}});
      if (!part) return part.failure();
      if (part.value().is_null()) return Failure{"none"};
      const auto& got = part.value()["text"].get_ref<const std::string&>();
      // Each part is whole characters: JSON carries it to the page unchanged.
      if (Json(got).dump(-1, ' ', false, Json::error_handler_t::strict).empty()) return Failure{"empty dump"};
      text += got;
      offset = part.value()["next"].get<long long>();
      if (offset >= part.value()["size"].get<long long>()) return text;
    }
    return Failure{"no end"};
  }

  tlsgen::KeyAndCert ca_ = tlsgen::make_ca("Sarivo Test CA");
  std::filesystem::path folder_ = std::filesystem::temp_directory_path() /
                                  ("sarivo-catalog-" + std::to_string(testing::process_id()));
  std::filesystem::path ca_file_;
  HttpsPeer peer_{ca_};
  std::mutex mutex_;
  int status_ = 200;
  std::string body_;
  const std::string db_ = "sqlite:catalog.db";
  CommandTable table_ = build_command_table();
  SqlService sql_{folder_, false};
  HostContext ctx_{sql_};
};

TEST_F(CatalogCache, OnlyAStoreListIsWrittenAndARefusalComesBackAsTheAnswer) {
  const std::string good = R"([{"id":1,"name":"Kopi \u00e9"}, {"id":2,"tags":[1,[2,{"a":[]}]]}])";
  struct Case {
    int status;
    std::string body;
    Json kept;    // what the cache holds afterwards
    Json answer;  // the command's answer, its digest left out
  };
  const Case cases[] = {
      {200, good, good, {{"status", 200}, {"size", good.size()}, {"count", 2}, {"changed", true}}},
      {200, good, good, {{"status", 200}, {"size", good.size()}, {"count", 2}, {"changed", false}}},
      // A refusal, a body that is no list and one that cannot be read come
      // back as the exchange's answer, for the page to read (and to retry
      // after "token_expired"); the stored list stays.
      {401, R"({"message":"token_expired"})", good, {{"status", 401}, {"body", R"({"message":"token_expired"})"}}},
      {500, "[]", good, {{"status", 500}, {"body", "[]"}}},
      {200, R"({"status":"error"})", good, {{"status", 200}, {"body", R"({"status":"error"})"}}},
      {200, R"([{"id":1})", good, {{"status", 200}, {"body", R"([{"id":1})"}}},
      {200, "[1] [2]", good, {{"status", 200}, {"body", "[1] [2]"}}},
      {200, "", good, {{"status", 200}, {"body", ""}}},
      // An empty list is a list.
      {200, " [ ] ", " [ ] ", {{"status", 200}, {"size", 5}, {"count", 0}, {"changed", true}}},
  };
  for (const auto& c : cases) {
    answer(c.status, c.body);
    auto r = run("api_request_to_catalog_cache", fetch_args(peer_.url("/catalog")));
    ASSERT_TRUE(r.ok()) << c.body << ": " << r.error();
    Json got = r.value();
    if (got.contains("digest")) got.erase("digest");
    EXPECT_EQ(got, c.answer) << c.status << " " << c.body;
    EXPECT_EQ(stored(), c.kept) << c.status << " " << c.body;
  }
  answer(200, "[]");
  EXPECT_EQ(run("api_request_to_catalog_cache", fetch_args(peer_.url("/catalog"))).value()["digest"],
            "4f53cda18c2baa0c0354bb5f9a3ecbe5ed12ab4d8e11ba873c2f11161202b945");  // SHA-256 of "[]"
  // No store at all: a failure, and the list as it was.
  EXPECT_FALSE(run("api_request_to_catalog_cache", fetch_args("https://127.0.0.1:1/catalog")).ok());
  EXPECT_EQ(stored(), "[]");
  // A bad request record is refused, naming what is wrong, before anything is sent.
  Json bad = fetch_args(peer_.url("/catalog"));
  bad["request"].erase("method");
  const auto sent = peer_.received().size();
  auto refused = run("api_request_to_catalog_cache", bad);
  EXPECT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("method"), std::string::npos) << refused.error();
  EXPECT_EQ(peer_.received().size(), sent);
}

TEST_F(CatalogCache, ReadsBackInPartsOfWholeCharacters) {
  EXPECT_TRUE(run("read_catalog_cache", {{"db", db_}, {"scope", "https://toko"}, {"warehouseId", "1"},
                                         {"offset", 0}, {"limit", 16}})
                  .value()
                  .is_null());
  std::string list = "[";
  for (int i = 0; i < 300; ++i) list += R"({"id":)" + std::to_string(i) + R"(,"name":"Kopi é 咖啡 🙂"},)";
  list += "{}]";
  answer(200, list);
  ASSERT_TRUE(run("api_request_to_catalog_cache", fetch_args(peer_.url("/catalog"))).ok());
  for (long long limit : {4LL, 5LL, 6LL, 7LL, 1000LL, 4LL * 1024 * 1024}) {
    auto text = read_all(limit);
    ASSERT_TRUE(text.ok()) << limit << ": " << text.error();
    EXPECT_EQ(text.value(), list) << limit;
  }
  for (long long limit : {0LL, 3LL, 4LL * 1024 * 1024 + 1}) {
    EXPECT_FALSE(run("read_catalog_cache", {{"db", db_}, {"scope", "https://toko"}, {"warehouseId", "1"},
                                            {"offset", 0}, {"limit", limit}})
                     .ok())
        << limit;
  }
}

}  // namespace
}  // namespace sarivo
