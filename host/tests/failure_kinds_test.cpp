// What each failure of a command is, as the page receives it: the host's
// text unchanged and its kind beside it, whoever failed (the bridge, the
// network, the peer, the OS).
#include <gtest/gtest.h>

#include "bridge/dispatch.h"
#include "commands/commands.h"
#include "https_peer.h"
#include "services/http_client.h"
#include "services/sql_service.h"
#include "services/updater.h"

namespace sarivo {
namespace {

using namespace std::chrono_literals;
using testing::HttpsPeer;
using testing::RawTlsPeer;

Json get(const std::string& url) {
  return {{"request", {{"url", url}, {"method", "GET"}, {"headers", Json::object()}}}};
}

std::string answer(const std::string& head, const std::string& body = "") {
  return "HTTP/1.1 " + head + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

class FailureKinds : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ca_ = new tlsgen::KeyAndCert(tlsgen::make_ca("Sarivo Test CA"));
    ca_file_ = std::filesystem::temp_directory_path() /
               ("sarivo-kinds-ca-" + std::to_string(testing::process_id()) + ".pem");
    HttpsPeer::write(ca_file_, ca_->cert_pem);
  }
  static void TearDownTestSuite() {
    std::filesystem::remove(ca_file_);
    delete ca_;
  }
  void SetUp() override { testing::set_env("SARIVO_EXTRA_CA_CERTS", ca_file_.string()); }
  void TearDown() override { set_http_pool_limits({}); }

  // As the window host does: the table refuses or the command runs.
  CommandResult run(const std::string& command, const Json& args, HostContext& ctx) {
    auto prepared = table_.prepare(command, args, /*headless=*/true);
    if (!prepared) return prepared.failure();
    return run_command(prepared.value(), ctx);
  }

  static inline tlsgen::KeyAndCert* ca_ = nullptr;
  static inline std::filesystem::path ca_file_;
  CommandTable table_ = build_command_table();
};

TEST_F(FailureKinds, EachFailureCarriesItsKindBesideTheHostsText) {
  std::string closed_url;
  {
    RawTlsPeer gone(*ca_, "");
    closed_url = gone.url("/x");
  }
  RawTlsPeer reset(*ca_, "");
  RawTlsPeer cut(*ca_, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n{\"a\":");
  RawTlsPeer not_http(*ca_, "SSH-2.0-nothing here\r\n\r\n");
  RawTlsPeer missing(*ca_, answer("404 Not Found"));
  RawTlsPeer page(*ca_, answer("200 OK\r\nContent-Type: text/html", "<p>"));
  RawTlsPeer heavy(*ca_, answer("200 OK\r\nContent-Type: image/webp", std::string((2u << 20) + 1, 'x')));
  RawTlsPeer silent(*ca_, answer("200 OK", "{}"), 3s);
  tlsgen::KeyAndCert stranger = tlsgen::make_ca("Stranger CA");
  HttpsPeer untrusted(stranger);
  untrusted.server().Get("/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
  untrusted.start();

  SqlService sql(std::filesystem::temp_directory_path(), false);
  Updater updater(UpdaterConfig{silent.url("/latest.json"), "", "0.1.0", "linux-x86_64", {}});
  HostContext ctx{sql};
  ctx.updater = &updater;

  struct Case {
    const char* what;
    std::string command;
    Json args;
    FailureKind kind;
    std::string text_starts;  // the host's own words, unchanged
  };
  const Case cases[] = {
      {"an unknown command", "no_such_command", Json::object(), FailureKind::Refused, "command no_such_command"},
      {"an argument of the wrong type", "api_request", {{"request", 5}}, FailureKind::Refused, ""},
      {"an address that is not https", "api_request", get("http://localhost/"), FailureKind::Refused,
       "URL API harus menggunakan HTTPS."},
      {"a header that would forge another", "api_request",
       {{"request", {{"url", closed_url}, {"method", "GET"}, {"headers", {{"X-A", "1\r\nX-B: 2"}}}}}},
       FailureKind::Refused, "Koneksi API gagal: "},
      {"a port nobody listens on", "api_request", get(closed_url), FailureKind::Connect, "Koneksi API gagal: "},
      {"a connection reset before any answer", "api_request", get(reset.url("/x")), FailureKind::Connect,
       "Koneksi API gagal: "},
      {"a certificate of an unknown CA", "api_request", get(untrusted.url("/x")), FailureKind::Tls,
       "Koneksi API gagal: "},
      {"a peer that does not speak HTTP", "api_request", get(not_http.url("/x")), FailureKind::Unreadable,
       "Koneksi API gagal: "},
      {"a body cut short", "api_request", get(cut.url("/x")), FailureKind::Unreadable, ""},
      {"a thumbnail over its limit", "fetch_image", {{"url", heavy.url("/t.webp")}}, FailureKind::TooLarge,
       "Thumbnail terlalu besar."},
      {"an image answered 404", "fetch_image", {{"url", missing.url("/t.webp")}}, FailureKind::Status,
       "Gambar HTTP 404"},
      {"a proof that is no image", "fetch_protected_image", {{"url", page.url("/p")}, {"token", "t"}},
       FailureKind::Unreadable, "Berkas bukti bukan gambar."},
      {"a peer silent past the deadline", "updater_check", {{"timeoutMs", 300}, {"headers", Json::object()}},
       FailureKind::Timeout, "update check failed: "},
      {"a database never loaded", "sql_select", {{"db", "sqlite:never.db"}, {"query", "SELECT 1"}, {"values", Json::array()}},
       FailureKind::Failed, ""},
  };
  for (const Case& c : cases) {
    CommandResult r = run(c.command, c.args, ctx);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(failure_kind_name(r.kind()), std::string(failure_kind_name(c.kind))) << c.what << ": " << r.error();
    EXPECT_EQ(r.error().rfind(c.text_starts, 0), 0u) << c.what << ": " << r.error();
    EXPECT_FALSE(r.error().empty()) << c.what;
    // What the page's bridge receives: the same text, the kind beside it.
    Json sent = Json::parse(rejection_message(r.failure()));
    EXPECT_EQ(sent, (Json{{"kind", failure_kind_name(c.kind)}, {"text", r.error()}})) << c.what;
  }
}

TEST_F(FailureKinds, ARedirectToAnAddressCurlCannotTakeIsNoRefusal) {
  // The first request went out; what came back cannot be followed.
  RawTlsPeer away(*ca_, "HTTP/1.1 307 Temporary Redirect\r\nLocation: http://localhost/x\r\nContent-Length: 0\r\n"
                        "Connection: close\r\n\r\n");
  HttpRequest req;
  req.url = away.url("/sale");
  req.method = "POST";
  req.body = "a=1";
  HttpOutcome out = http_exchange(req);
  ASSERT_TRUE(out.failure);
  EXPECT_EQ(out.failure->kind, FailureKind::Unreadable) << out.failure->text;
}

}  // namespace
}  // namespace sarivo
