/*
 * Runs the host's network commands end to end against TLS servers started inside the test process,
 * and checks both what the caller gets back and what the servers saw. One throwaway CA serves the
 * whole suite; its certificate reaches the client through an environment variable, which has to be
 * set before a test's first request. The fixture prepares and runs a command on the calling
 * thread, while later tests send commands through a worker pool so that calls overlap. The
 * client's pool of kept connections is shared by the whole process, so its limits are put back
 * after each test, and the last group of tests counts the connections a peer accepted, holds open
 * or saw closed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>

#include "bridge/dispatch.h"
#include "commands/commands.h"
#include "https_peer.h"
#include "services/base64.h"
#include "services/http_client.h"
#include "services/sql_service.h"
#include "services/worker_pool.h"

using namespace std::string_literals;

namespace sarivo {
namespace {

using testing::HttpsPeer;

// A missing part comes back as an empty one, so a check against a non-empty text fails in the
// ordinary way instead of reading past the end of the map.
httplib::MultipartFormData part(const testing::Received& r, const std::string& name) {
  auto it = r.files.find(name);
  return it == r.files.end() ? httplib::MultipartFormData{} : it->second;
}

// GoogleTest builds a new fixture object for every test, so each starts with its own peer and an
// empty list of received requests. The CA is the one costly piece that the tests share.
class HttpCommands : public ::testing::Test {
 protected:
  // Runs once, before the first test. The process id in the file name keeps test processes running
  // side by side from overwriting each other's CA.
  static void SetUpTestSuite() {
    ca_ = new tlsgen::KeyAndCert(tlsgen::make_ca("Sarivo Test CA"));
    ca_file_ = std::filesystem::temp_directory_path() /
               ("sarivo-test-ca-" + std::to_string(testing::process_id()) + ".pem");
    HttpsPeer::write(ca_file_, ca_->cert_pem);
  }
  static void TearDownTestSuite() {
    std::filesystem::remove(ca_file_);
    delete ca_;
  }

  // The variable is set again for every test because one of them removes it. Routes go in before
  // start(), so no request can arrive while the server's handler lists are still changing.
  void SetUp() override {
    testing::set_env("SARIVO_EXTRA_CA_CERTS", ca_file_.string());
    peer_ = std::make_unique<HttpsPeer>(*ca_);
    auto& s = peer_->server();
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
      // A JSON object holds one value for a name, so a header sent twice would show here once.
      // Checks for duplicates look at the peer's received headers instead.
      Json headers = Json::object();
      for (const auto& [k, v] : req.headers) headers[k] = v;
      res.set_content(Json{{"method", req.method}, {"headers", headers}, {"body", req.body}}.dump(),
                      "application/json");
    };
    s.Get("/echo", echo);
    s.Post("/echo", echo);
    s.Put("/echo", echo);
    s.Delete("/echo", echo);
    s.Patch("/echo", echo);
    // /goto/CODE?to=ADDRESS answers with that redirect, for every method.
    auto go = [](const httplib::Request& req, httplib::Response& res) {
      res.set_redirect(req.get_param_value("to"), std::stoi(req.matches[1]));
    };
    // Registers the same handler for five verbs through member pointers. The redirect tests begin
    // with verbs other than GET and need the first hop to accept them.
    for (auto route : {&httplib::Server::Get, &httplib::Server::Post, &httplib::Server::Put, &httplib::Server::Patch,
                       &httplib::Server::Delete}) {
      (s.*route)(R"(/goto/(\d+))", go);
    }
    s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      res.set_content("masalah " + std::string(req.matches[1]), "text/plain");
    });
    // Two kinds of bytes that are not UTF-8: E9 stands alone, and F0 9F 98 is a four-byte sequence
    // without its last byte.
    s.Get("/latin1", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("caf\xE9 \xF0\x9F\x98", "text/plain; charset=iso-8859-1");
    });
    // N counts the redirects still to come: /redirect/2 leads to /redirect/1, then to /redirect/0,
    // which answers 200. The address given is relative, so the client must resolve it against the
    // current one.
    s.Get(R"(/redirect/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      int n = std::stoi(req.matches[1]);
      if (n == 0) {
        res.set_content("tiba", "text/plain");
      } else {
        res.set_redirect("/redirect/" + std::to_string(n - 1));
      }
    });
    s.Get(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "image/png");
    });
    s.Get("/html", [](const httplib::Request&, httplib::Response& res) { res.set_content("<p>", "text/html"); });
    s.Get("/cookie", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "sesi=rahasia; Path=/");
      res.set_content("kue", "text/plain");
    });
    // Sets the header and body directly, so that the quotes and the tab inside the media type
    // reach the client as written.
    s.Get("/odd-type", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Type", "image/png; note=\"a\tb\"");
      res.body = "abc";
    });
    // No length is passed, so the answer carries no Content-Length and the client has to count
    // bytes as they arrive. The provider gives up at 100 MiB, which keeps a client that does not
    // stop from running forever.
    s.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider("image/png", [](size_t offset, httplib::DataSink& sink) {
        static const std::string chunk(1 << 16, 'z');
        if (offset >= (100u << 20)) return false;  // the client should have stopped long before
        sink.write(chunk.data(), chunk.size());
        return true;
      });
    });
    s.Post("/upload", [](const httplib::Request&, httplib::Response& res) {
      res.status = 201;
      res.set_content("{\"success\":true}", "application/json");
    });
    peer_->start();
  }

  // Kept connections to this test's peers go with it.
  void TearDown() override { set_http_pool_limits({}); }

  // Takes the same two steps as a real call, prepare and then run, but on the calling thread.
  CommandResult run(const std::string& command, const Json& args) {
    auto prepared = table_.prepare(command, args, true);
    // The mark sets a refusal of the arguments by prepare() apart from a failure of the command
    // itself. Tests look for it at the start of the error text.
    if (!prepared.ok()) return CommandResult::failure("REFUSED " + prepared.error());
    return run_command(prepared.value(), ctx_);
  }

  // For calls that should succeed. A failure is recorded but does not stop the test: the caller
  // gets a null Json, whose fields then compare unequal to the values expected.
  Json api(const Json& request) {
    auto r = run("api_request", {{"request", request}});
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? r.value() : Json();
  }

  // Owned by the suite, not by a fixture: made in SetUpTestSuite and deleted in TearDownTestSuite.
  // Tests also pass it to the extra peers they start.
  static inline tlsgen::KeyAndCert* ca_ = nullptr;
  static inline std::filesystem::path ca_file_;
  std::unique_ptr<HttpsPeer> peer_;
  CommandTable table_ = build_command_table();
  // Must stay declared before ctx_, which is built from it, because members are initialised in the
  // order of their declaration.
  SqlService sql_{std::filesystem::temp_directory_path(), false};
  HostContext ctx_{sql_};
};

TEST_F(HttpCommands, AddressesMustBeHttpsInLowerCase) {
  struct Case {
    const char* command;
    Json args;
    const char* message;
  };
  // Four addresses times four commands gives sixteen calls. The first shows that the scheme is
  // compared with case, the last that both slashes are required.
  for (const char* url : {"HTTPS://localhost/", "http://localhost/", "", "https:/"}) {
    const Case cases[] = {
        {"api_request",
         {{"request", {{"url", url}, {"method", "GET"}, {"headers", Json::object()}}}},
         "URL API harus menggunakan HTTPS."},
        {"api_multipart_request",
         {{"request",
           {{"url", url}, {"headers", Json::object()}, {"fields", Json::object()}, {"files", Json::array()}}}},
         "URL API harus menggunakan HTTPS."},
        {"fetch_image", {{"url", url}}, "URL gambar tidak valid."},
        {"fetch_protected_image", {{"url", url}, {"token", "t"}}, "URL bukti pembayaran tidak valid."},
    };
    for (const auto& c : cases) {
      auto r = run(c.command, c.args);
      EXPECT_FALSE(r.ok());
      // The text matches in full, with no REFUSED mark, so the check belongs to the commands and
      // not to prepare().
      EXPECT_EQ(r.error(), c.message) << c.command << " " << url;
    }
  }
  EXPECT_TRUE(peer_->received().empty());
}

// An HTTP error status is an answer, not a failure: api_request succeeds with 401 or 500 and hands
// over the status and body for the caller to judge.
TEST_F(HttpCommands, ApiRequestPassesEveryStatusAndSendsExactlyWhatWasAsked) {
  Json unauthorized = api({{"url", peer_->url("/status/401")}, {"method", "GET"}, {"headers", Json::object()}});
  EXPECT_EQ(unauthorized, (Json{{"status", 401}, {"body", "masalah 401"}}));
  EXPECT_EQ(api({{"url", peer_->url("/status/500")}, {"method", "GET"}, {"headers", Json::object()}})["status"], 500);

  // POST with a null body: no body, no content type, default Accept, no user agent.
  Json echoed = Json::parse(
      api({{"url", peer_->url("/echo")}, {"method", "POST"}, {"headers", Json::object()}, {"body", nullptr}})["body"]
          .get<std::string>());
  EXPECT_EQ(echoed["method"], "POST");
  EXPECT_EQ(echoed["body"], "");
  EXPECT_EQ(echoed["headers"]["Accept"], "*/*");
  EXPECT_FALSE(echoed["headers"].contains("User-Agent"));
  // curl gives a POST the type application/x-www-form-urlencoded by default. The caller named no
  // type here, so none may be sent.
  EXPECT_FALSE(echoed["headers"].contains("Content-Type"));
  EXPECT_FALSE(echoed["headers"].contains("Accept-Encoding"));
  EXPECT_FALSE(echoed["headers"].contains("Expect"));

  // Given headers pass unchanged; a given Accept (any case) replaces the default.
  echoed = Json::parse(api({{"url", peer_->url("/echo")},
                            {"method", "PUT"},
                            {"headers",
                             {{"accept", "application/json"},
                              {"Content-Type", "application/x-www-form-urlencoded"},
                              {"Idempotency-Key", "desktop-sale-1"}}},
                            {"body", "a=1&b=%C3%A9"}})["body"]
                           .get<std::string>());
  EXPECT_EQ(echoed["method"], "PUT");
  EXPECT_EQ(echoed["body"], "a=1&b=%C3%A9");
  EXPECT_EQ(echoed["headers"]["accept"], "application/json");  // names go unchanged
  EXPECT_EQ(echoed["headers"]["Content-Type"], "application/x-www-form-urlencoded");
  EXPECT_EQ(echoed["headers"]["Idempotency-Key"], "desktop-sale-1");
  // This lookup ignores case, so it counts accept and Accept together. Two would mean that the
  // default had been sent beside the caller's own value.
  EXPECT_EQ(peer_->received().back().headers.count("Accept"), 1u);
}

TEST_F(HttpCommands, ApiRequestDecodesBodiesLossilyAndFollowsAtMostTenRedirects) {
  // The declared iso-8859-1 is not applied: E9 does not become an accented letter. It turns into
  // one U+FFFD (EF BF BD), and the three bytes of the unfinished sequence together into one more.
  EXPECT_EQ(api({{"url", peer_->url("/latin1")}, {"method", "GET"}, {"headers", Json::object()}})["body"],
            "caf\xEF\xBF\xBD \xEF\xBF\xBD");
  // Ten redirects lead from /redirect/10 to /redirect/0, which is the last count allowed. Starting
  // at 11 needs one more and fails.
  EXPECT_EQ(api({{"url", peer_->url("/redirect/10")}, {"method", "GET"}, {"headers", Json::object()}}),
            (Json{{"status", 200}, {"body", "tiba"}}));
  auto eleven =
      run("api_request",
          {{"request", {{"url", peer_->url("/redirect/11")}, {"method", "GET"}, {"headers", Json::object()}}}});
  ASSERT_FALSE(eleven.ok());
  // rfind(prefix, 0) == 0 asks whether the text starts with the prefix. What follows is the
  // client's own wording, which these tests leave open.
  EXPECT_EQ(eleven.error().rfind("Koneksi API gagal: ", 0), 0u) << eleven.error();
}

// The rule in the table: 301 and 302 turn a POST into a GET but leave other methods alone, 303
// turns the listed POST and PUT into a GET, and 307 and 308 keep method and body. When the body
// goes, its Content-Type must go as well.
TEST_F(HttpCommands, RedirectsKeepMethodAndBodyAsBrowsersDoAndCredentialsStayHome) {
  struct Case {
    const char* method;
    int code;
    const char* sent_method;
    bool body_kept;
  };
  const Case cases[] = {
      {"POST", 301, "GET", false},     {"POST", 302, "GET", false},     {"POST", 303, "GET", false},
      {"POST", 307, "POST", true},     {"POST", 308, "POST", true},     {"PUT", 301, "PUT", true},
      {"PATCH", 302, "PATCH", true},   {"DELETE", 302, "DELETE", true}, {"PUT", 303, "GET", false},
      {"DELETE", 307, "DELETE", true},
  };
  for (const auto& c : cases) {
    // The target is itself an address inside a query, so it is percent-encoded; otherwise an & or
    // ? of its own could be read as part of the outer address.
    std::string to = httplib::detail::encode_query_param(peer_->url("/echo"));
    Json r = api({{"url", peer_->url("/goto/" + std::to_string(c.code) + "?to=" + to)},
                  {"method", c.method},
                  {"headers", {{"Content-Type", "application/json"}, {"Authorization", "Bearer t"}}},
                  {"body", "{\"n\":1}"}});
    Json echoed = Json::parse(r["body"].get<std::string>());
    std::string label = std::string(c.method) + " " + std::to_string(c.code);
    EXPECT_EQ(echoed["method"], c.sent_method) << label;
    EXPECT_EQ(echoed["body"], c.body_kept ? "{\"n\":1}" : "") << label;
    EXPECT_EQ(echoed["headers"].contains("Content-Type"), c.body_kept) << label;
    // Same scheme, host and port, so the token is still sent, even where the method has changed to
    // GET.
    EXPECT_EQ(echoed["headers"]["Authorization"], "Bearer t") << label;
  }
  // Another origin (same server, other host name) gets no credentials.
  std::string elsewhere = httplib::detail::encode_query_param(peer_->url("/echo", "127.0.0.1"));
  // Both names reach the same server and port, so only the spelling of the host differs. That is
  // enough to make it another origin; comparing resolved addresses would let the token through.
  Json r = api({{"url", peer_->url("/goto/302?to=" + elsewhere)},
                {"method", "GET"},
                {"headers", {{"Authorization", "Bearer t"}, {"Cookie", "a=1"}, {"X-Authorization", "Bearer t"}}}});
  Json echoed = Json::parse(r["body"].get<std::string>());
  EXPECT_FALSE(echoed["headers"].contains("Authorization"));
  EXPECT_FALSE(echoed["headers"].contains("Cookie"));
  // Not a standard header, yet it carries the same token as Authorization, so it has to be dropped
  // with the other two.
  EXPECT_FALSE(echoed["headers"].contains("X-Authorization"));
}

// Wherever in a chain of redirects the failure happens, the text shown must begin with the prefix
// of the command that was called.
TEST_F(HttpCommands, AFailureAfterARedirectKeepsTheCommandsText) {
  testing::RawTlsPeer reset(*ca_, "");
  std::string to = httplib::detail::encode_query_param(reset.url("/gone"));
  for (int hops : {1, 3}) {
    std::string url = peer_->url("/goto/302?to=" + to);
    // Puts further redirects in front, encoding the address so far once more each time. For hops =
    // 3 the loop runs twice, giving 301, 301, 302 and then the peer that sends no answer; for hops
    // = 1 it does not run.
    for (int i = 1; i < hops; ++i) url = peer_->url("/goto/301?to=" + httplib::detail::encode_query_param(url));
    auto api = run("api_request", {{"request", {{"url", url}, {"method", "GET"}, {"headers", Json::object()}}}});
    EXPECT_EQ(api.error().rfind("Koneksi API gagal: ", 0), 0u) << api.error();
    auto image = run("fetch_image", {{"url", url}});
    EXPECT_EQ(image.error().rfind("Gagal mengambil gambar: ", 0), 0u) << image.error();
    auto proof = run("fetch_protected_image", {{"url", url}, {"token", "t"}});
    EXPECT_EQ(proof.error().rfind("Gagal mengambil bukti pembayaran: ", 0), 0u) << proof.error();
  }
  // The first address is https and passes the command's own check. The step down to http is
  // refused while following the redirect, so the text is that of a failed fetch and not "URL
  // gambar tidak valid."
  auto http =
      run("fetch_image", {{"url", peer_->url("/goto/302?to=" + httplib::detail::encode_query_param("http://x/"))}});
  EXPECT_EQ(http.error().rfind("Gagal mengambil gambar: ", 0), 0u) << http.error();
  // A redirect's body is thrown away but still counts against the limit.
  const std::string big(3 << 20, 'r');
  // The body has 3 << 20 = 3145728 bytes, above the 2097152 a thumbnail may have. The text
  // expected differs from the one for an image that is too large, which tells the two cases apart.
  testing::RawTlsPeer heavy(*ca_, "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: " +
                                      std::to_string(big.size()) + "\r\nConnection: close\r\n\r\n" + big);
  EXPECT_EQ(run("fetch_image", {{"url", heavy.url("/t.webp")}}).error(),
            "Gagal mengambil gambar: a redirect's body is larger than the answer may be");
}

// Every refusal here must come before anything is sent, because a request that has partly gone out
// cannot be taken back.
TEST_F(HttpCommands, ApiRequestRefusesBadMethodsAndHeadersWithoutSending) {
  auto bad = [&](const Json& request) { return run("api_request", {{"request", request}}); };
  // A bad method is reported without the "Koneksi API gagal: " prefix, unlike the bad headers and
  // the NUL address below.
  EXPECT_EQ(bad({{"url", peer_->url("/echo")}, {"method", "GE T"}, {"headers", Json::object()}}).error(),
            "invalid HTTP method");
  EXPECT_EQ(bad({{"url", peer_->url("/echo")}, {"method", ""}, {"headers", Json::object()}}).error(),
            "invalid HTTP method");
  // Values with control bytes, from 01 up to the edge cases 1F and 7F, and names that hold a
  // space, a line break or a colon, or are empty. A line break let through would start a new
  // header line chosen by whoever supplied the value.
  for (const Json& headers :
       {Json{{"X-A", "1\r\nX-Injected: 1"}}, Json{{"Bad Name", "1"}}, Json{{"X\r\nY", "1"}}, Json{{"X-A", "a\x01b"}},
        Json{{"X-A", "a\x1f"}}, Json{{"X-A", "\x7f"}}, Json{{"X-A", "a\vb"}}, Json{{"X:A", "1"}}, Json{{"", "1"}}}) {
    auto r = bad({{"url", peer_->url("/echo")}, {"method", "GET"}, {"headers", headers}});
    EXPECT_EQ(r.error().rfind("Koneksi API gagal: ", 0), 0u) << r.error();
  }
  // As a C string the address would end at the NUL and the request would quietly go to /echo. The
  // NUL is appended as a one-character std::string because a plain literal would lose it.
  auto nul = bad({{"url", peer_->url("/echo") + std::string(1, '\0') + "/elsewhere"},
                  {"method", "GET"},
                  {"headers", Json::object()}});
  EXPECT_EQ(nul.error(), "Koneksi API gagal: URL contains a NUL byte");
  EXPECT_TRUE(peer_->received().empty());
  // The record's inner shape is the bridge's business.
  EXPECT_EQ(bad({{"url", peer_->url("/echo")}, {"method", "GET"}}).error().rfind("REFUSED", 0), 0u);
  // A url of the wrong type, and below it a header value that is not a string: prepare() turns
  // both down, so the command never runs.
  EXPECT_EQ(bad({{"url", 5}, {"method", "GET"}, {"headers", Json::object()}}).error().rfind("REFUSED", 0), 0u);
  EXPECT_EQ(bad({{"url", peer_->url("/echo")}, {"method", "GET"}, {"headers", {{"a", 1}}}}).error().rfind("REFUSED", 0),
            0u);
}

TEST_F(HttpCommands, CertificatesAreAlwaysVerified) {
  auto request = [&](const std::string& url) {
    return run("api_request", {{"request", {{"url", url}, {"method", "GET"}, {"headers", Json::object()}}}});
  };
  // Trusted CA, wrong CA, expired, wrong host name.
  EXPECT_TRUE(request(peer_->url("/status/200")).ok());
  // The peer's default certificate has to cover this address as well as localhost, since the tests
  // about origins reach one server under both names.
  EXPECT_TRUE(request(peer_->url("/status/200", "127.0.0.1")).ok());
  tlsgen::KeyAndCert stranger = tlsgen::make_ca("Stranger CA");
  HttpsPeer untrusted(stranger);
  HttpsPeer expired(*ca_, {"localhost"}, -7200, -3600);
  HttpsPeer misnamed(*ca_, {"toko.example"});
  // Each of these peers has a working /x route, so without the certificate check the call would
  // succeed.
  for (HttpsPeer* p : {&untrusted, &expired, &misnamed}) {
    p->server().Get("/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    p->start();
    auto r = request(p->url("/x"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind("Koneksi API gagal: ", 0), 0u) << r.error();
  }
  // The address is one that worked at the top of this test. Neither that success nor a connection
  // kept from it may carry over: the CA list in force at the time of the call decides.
  testing::unset_env("SARIVO_EXTRA_CA_CERTS");
  EXPECT_FALSE(request(peer_->url("/status/200")).ok());
}

// The files are checked as a set before the request is made, so one bad file stops the whole
// upload and a payment is never stored with part of its proofs.
TEST_F(HttpCommands, MultipartSendsFieldsThenFilesAndNothingWhenAnyFileIsBad) {
  auto upload = [&](const Json& files) {
    return run("api_multipart_request", {{"request",
                                          {{"url", peer_->url("/upload")},
                                           {"headers", {{"Idempotency-Key", "desktop-pay-1"}}},
                                           {"fields", {{"amount", "15000"}, {"paid_by", "TRANSFER BCA"}}},
                                           {"files", files}}}});
  };
  // The s suffix keeps all ten bytes. Built from a plain literal, the string would end at the NUL
  // after the eighth.
  const std::string png = "\x89PNG\r\n\x1a\n\x00\x01"s;
  Json good = {
      {"field", "proof[0]"}, {"name", "bukti 1.png"}, {"mime", "image/png"}, {"dataBase64", base64_encode(png)}};
  // In turn: a data URL prefix, missing padding, a line break, and spare bits that are not zero.
  // With one = the last letter gives four bits of data and two spare ones: o is 40, 101000, and
  // passes, while p is 41, 101001, and is refused although both hold the same data.
  for (const char* bad : {"data:image/png;base64,iVBORw0KGgo=", "iVBORw0KGgo", "iVBO\nRw0KGgo=", "iVBORw0KGgp="}) {
    Json second = good;
    second["name"] = "kedua.png";
    second["dataBase64"] = bad;
    // The good file goes first, so a client that sent files while still checking them would
    // already have reached the server. The text names the file at fault.
    auto r = upload(Json::array({good, second}));
    EXPECT_EQ(r.error(), "Bukti pembayaran kedua.png tidak valid") << bad;
  }
  Json bad_mime = good;
  bad_mime["mime"] = "image png";
  EXPECT_FALSE(upload(Json::array({bad_mime})).ok());
  // Covers all five refused uploads above.
  EXPECT_TRUE(peer_->received().empty());

  Json second = good;
  second["field"] = "proof[1]";
  second["name"] = "b.jpg";
  second["mime"] = "image/jpeg";
  auto r = upload(Json::array({good, second}));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value(), (Json{{"status", 201}, {"body", "{\"success\":true}"}}));
  auto got = peer_->received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(part(got[0], "amount").content, "15000");
  EXPECT_EQ(part(got[0], "paid_by").content, "TRANSFER BCA");
  EXPECT_EQ(part(got[0], "proof[0]").content, png);
  EXPECT_EQ(part(got[0], "proof[0]").filename, "bukti 1.png");
  EXPECT_EQ(part(got[0], "proof[0]").content_type, "image/png");
  EXPECT_EQ(part(got[0], "proof[1]").content_type, "image/jpeg");
  EXPECT_EQ(got[0].headers.find("Idempotency-Key")->second, "desktop-pay-1");
  EXPECT_EQ(got[0].headers.find("Content-Type")->second.rfind("multipart/form-data; boundary=", 0), 0u);
}

// fetch_image puts the answer's own media type in front of the base64 text and does not require it
// to be an image; that demand belongs to fetch_protected_image.
TEST_F(HttpCommands, FetchImageReturnsADataUrlWithinTheSizeLimit) {
  auto fetch = [&](const std::string& path) { return run("fetch_image", {{"url", peer_->url(path)}}); };
  // 2097152 is 2 * 1024 * 1024, the largest size accepted; one byte more is refused. Three x bytes
  // encode to eHh4, which is how the data starts.
  auto exact = fetch("/bytes/2097152");
  ASSERT_TRUE(exact.ok()) << exact.error();
  EXPECT_EQ(exact.value().get<std::string>().rfind("data:image/png;base64,eHh4", 0), 0u);
  EXPECT_EQ(fetch("/bytes/2097153").error(), "Thumbnail terlalu besar.");
  // Nothing announces the size here, so the limit has to act on the bytes received so far.
  EXPECT_EQ(fetch("/huge").error(), "Thumbnail terlalu besar.");
  EXPECT_EQ(fetch("/html").value(), "data:text/html;base64,PHA+");
  // The media type is copied as it stands, with its parameter, quotes and tab.
  EXPECT_EQ(fetch("/odd-type").value(), "data:image/png; note=\"a\tb\";base64,YWJj");
  EXPECT_EQ(fetch("/status/404").error(), "Gambar HTTP 404");
  EXPECT_EQ(peer_->received().back().headers.find("Accept")->second, "*/*");
  // A hand-written answer can leave out Content-Type altogether. The command then falls back to
  // image/webp; the protected one falls back to image/jpeg.
  testing::RawTlsPeer untyped(*ca_, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc");
  EXPECT_EQ(run("fetch_image", {{"url", untyped.url("/t.webp")}}).value(), "data:image/webp;base64,YWJj");
}

TEST_F(HttpCommands, FetchProtectedImageSendsTheTokenTwiceAndNeedsAnImage) {
  auto fetch = [&](const std::string& path, const std::string& token) {
    return run("fetch_protected_image", {{"url", peer_->url(path)}, {"token", token}});
  };
  // Blank is meant in the Unicode sense: E3 80 80 is U+3000, the ideographic space. Such a token
  // stops the call before a request is made.
  for (const char* blank : {"", "   ", "\t\n", "\xE3\x80\x80"}) {
    EXPECT_EQ(fetch("/bytes/3", blank).error(), "Sesi login tidak tersedia.");
  }
  EXPECT_TRUE(peer_->received().empty());

  // The blank check does not trim what is sent: " tok" keeps its space, so the header reads
  // Bearer, two spaces, tok.
  EXPECT_EQ(fetch("/bytes/3", " tok").value(), "data:image/png;base64,eHh4");
  auto sent = peer_->received().back().headers;
  EXPECT_EQ(sent.find("Authorization")->second, "Bearer  tok");
  EXPECT_EQ(sent.find("X-Authorization")->second, "Bearer  tok");
  testing::RawTlsPeer untyped(*ca_, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc");
  EXPECT_EQ(run("fetch_protected_image", {{"url", untyped.url("/p")}, {"token", "t"}}).value(),
            "data:image/jpeg;base64,YWJj");
  // An empty Content-Type is not the same as a missing one. It counts as a type that is not an
  // image, so there is no fallback to image/jpeg.
  testing::RawTlsPeer empty_type(
      *ca_, "HTTP/1.1 200 OK\r\nContent-Type:\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc");
  EXPECT_EQ(run("fetch_protected_image", {{"url", empty_type.url("/p")}, {"token", "t"}}).error(),
            "Berkas bukti bukan gambar.");
  EXPECT_EQ(fetch("/html", "t").error(), "Berkas bukti bukan gambar.");
  EXPECT_EQ(fetch("/status/403", "t").error(), "Bukti pembayaran HTTP 403");
  // 10485760 is 10 * 1024 * 1024 and is still accepted; the next byte is too many.
  EXPECT_TRUE(fetch("/bytes/10485760", "t").ok());
  EXPECT_EQ(fetch("/bytes/10485761", "t").error(), "Bukti pembayaran terlalu besar (maksimal 10 MB).");
  // The token becomes part of a header value, so a line break in it is refused by the same rule as
  // in api_request.
  EXPECT_EQ(fetch("/bytes/1", "a\r\nX-Evil: 1").error().rfind("Gagal mengambil bukti pembayaran: ", 0), 0u);
}

TEST_F(HttpCommands, AnAnswerThatNeverComesEndsAfterTheStallLimit) {
  // Image downloads have no overall limit, only this one (30 s there).
  testing::RawTlsPeer silent(*ca_, "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx", std::chrono::milliseconds(2500));
  // Calls the client directly to shorten the stall limit to one second. The peer's delay of 2500
  // ms is well beyond that, and the test need not wait the full 30.
  HttpRequest req;
  req.url = silent.url("/slow");
  req.stall_timeout = std::chrono::seconds(1);
  HttpOutcome res = http_exchange(req);
  ASSERT_TRUE(res.failure);
  EXPECT_EQ(res.failure->kind, FailureKind::Timeout);
  // A failed exchange reports 0, not the 200 that the peer had ready.
  EXPECT_EQ(res.status, 0);
}

// The peer promises 100 bytes, sends five and closes. The status line did arrive, so this counts
// as a failure to read the body, and the text comes without the command's prefix.
TEST_F(HttpCommands, ABodyCutShortFailsWithTheClientsTextAlone) {
  testing::RawTlsPeer cut(*ca_,
                          "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"a\":");
  auto r = run("api_request", {{"request", {{"url", cut.url("/x")}, {"method", "GET"}, {"headers", Json::object()}}}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().find("Koneksi API gagal"), std::string::npos) << r.error();
  EXPECT_FALSE(r.error().empty());
}

TEST_F(HttpCommands, CallsOverlapOnTheWorkerPool) {
  WorkerPool pool(8);
  std::vector<std::future<CommandResult>> done;
  std::vector<std::shared_ptr<std::promise<CommandResult>>> promises;
  // Sixteen calls on eight threads, so some wait in the queue while others run against the same
  // context.
  for (int i = 0; i < 16; ++i) {
    // Shared so that the promise lives until the callback has used it, whichever thread gets there
    // last.
    auto p = std::make_shared<std::promise<CommandResult>>();
    done.push_back(p->get_future());
    dispatch(
        table_.prepare("fetch_image", {{"url", peer_->url("/bytes/1000")}}, true).value(), ctx_, &pool, nullptr,
        [](std::function<void()> f) { f(); }, [p](const CommandResult& r) { p->set_value(r); });
  }
  for (auto& f : done) EXPECT_TRUE(f.get().ok());
}

// ---- kept connections --------------------------------------------------------

using testing::KeptConnectionPeer;

// Runs one command on a worker pool, as the window host does, and waits for it.
CommandResult on_worker(CommandTable& table, HostContext& ctx, WorkerPool& pool, const std::string& command,
                        const Json& args) {
  auto done = std::make_shared<std::promise<CommandResult>>();
  auto answer = done->get_future();
  dispatch(
      table.prepare(command, args, true).value(), ctx, &pool, nullptr, [](std::function<void()> f) { f(); },
      [done](const CommandResult& r) { done->set_value(r); });
  // Blocks the calling thread until the command has answered. Calls that should overlap therefore
  // need a thread each, as in the bursts below.
  return answer.get();
}

Json get_request(const std::string& url) { return {{"request", {{"url", url}, {"method", "GET"}, {"headers", Json::object()}}}}; }

// Polls up to 300 times, 10 ms apart, so for about three seconds. The peer notices a closed
// connection a little after the client closes it, and a single look could come too early.
bool eventually(const std::function<bool()>& holds) {
  for (int i = 0; i < 300 && !holds(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return holds();
}

// The kept connections belong to the process and not to a worker thread: six calls in a row may
// run on different workers and still use one connection.
TEST_F(HttpCommands, CallsToOneOriginShareKeptConnectionsAcrossWorkerThreads) {
  WorkerPool pool(8);
  KeptConnectionPeer peer(*ca_, {.think = std::chrono::milliseconds(100), .gather_path = "/burst", .gather = 8});
  for (int i = 0; i < 6; ++i) {
    auto r = on_worker(table_, ctx_, pool, "api_request", get_request(peer.url("/products?n=" + std::to_string(i))));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value()["body"], "ok GET /products?n=" + std::to_string(i));
  }
  ASSERT_TRUE(on_worker(table_, ctx_, pool, "fetch_image", {{"url", peer.url("/thumb.webp")}}).ok());
  EXPECT_EQ(peer.accepted(), 2);  // the picture's connection is its own
  EXPECT_EQ(peer.requests().size(), 7u);

  // Eight at once need eight connections; six stay for later calls, beside the picture's.
  std::vector<std::future<CommandResult>> burst;
  for (int i = 0; i < 8; ++i) {
    burst.push_back(std::async(std::launch::async, [&] {
      return on_worker(table_, ctx_, pool, "api_request", get_request(peer.url("/burst")));
    }));
  }
  for (auto& f : burst) EXPECT_TRUE(f.get().ok());
  // One connection was kept from the calls before, so seven new ones serve the burst, and with the
  // picture's that makes nine. The check asks for eight at the least.
  EXPECT_GE(peer.accepted(), 8);
  EXPECT_TRUE(eventually([&] { return peer.open() <= 7; })) << peer.open() << " connections open";
  // Read after the surplus connections have closed. The six calls that follow must all find a kept
  // connection, so the number may not grow.
  int accepted = peer.accepted();
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(on_worker(table_, ctx_, pool, "api_request", get_request(peer.url("/after"))).ok());
  EXPECT_EQ(peer.accepted(), accepted);
}

TEST_F(HttpCommands, OnlyRequestsSafeToRepeatGoOverAKeptConnection) {
  // curl repeats a request on a new connection when a kept one dies before
  // answering. Against a server that lets kept connections die that way, a
  // request on a kept connection arrives twice; one on a connection of its
  // own arrives once.
  struct Case {
    const char* label;
    const char* command;
    Json request;
    // Whether the request is expected to use the connection left by the warm-up call.
    bool kept;
  };
  const Json key = {{"Idempotency-Key", "desktop-sale-9"}};
  const Json form = {{"Content-Type", "application/x-www-form-urlencoded"}};
  const Json proof = {{"field", "proof"}, {"name", "a.png"}, {"mime", "image/png"}, {"dataBase64", "iVBORw0KGgo="}};
  // Kept are GET and HEAD without a body, any request with an Idempotency-Key, and one the caller
  // marks repeatable. PUT and DELETE without a key are not, although HTTP calls them idempotent,
  // and neither is a GET with a body.
  const Case cases[] = {
      {"GET", "api_request", {{"method", "GET"}, {"headers", Json::object()}}, true},
      {"HEAD", "api_request", {{"method", "HEAD"}, {"headers", Json::object()}}, true},
      {"GET with a body", "api_request", {{"method", "GET"}, {"headers", Json::object()}, {"body", "x"}}, false},
      {"POST, no key", "api_request", {{"method", "POST"}, {"headers", form}, {"body", "a=1"}}, false},
      {"POST, key", "api_request", {{"method", "POST"}, {"headers", key}, {"body", "a=1"}}, true},
      {"POST, repeatable", "api_request", {{"method", "POST"}, {"headers", form}, {"body", "a=1"}, {"repeatable", true}}, true},
      {"POST, not repeatable", "api_request", {{"method", "POST"}, {"headers", form}, {"body", "a=1"}, {"repeatable", false}}, false},
      {"POST without a body, no key", "api_request", {{"method", "POST"}, {"headers", Json::object()}, {"body", nullptr}}, false},
      {"PUT, no key", "api_request", {{"method", "PUT"}, {"headers", form}, {"body", "a=1"}}, false},
      {"PATCH, key", "api_request", {{"method", "PATCH"}, {"headers", key}, {"body", "a=1"}}, true},
      {"DELETE, no key", "api_request", {{"method", "DELETE"}, {"headers", Json::object()}}, false},
      {"upload, no key", "api_multipart_request", {{"headers", Json::object()}, {"fields", {{"a", "1"}}}, {"files", {proof}}}, false},
      {"upload, key", "api_multipart_request", {{"headers", key}, {"fields", {{"a", "1"}}}, {"files", {proof}}}, true},
  };
  for (const Case& c : cases) {
    for (bool dying : {false, true}) {
      KeptConnectionPeer peer(*ca_, {.die_on_reuse = dying});
      // Leaves one idle connection behind, so that the case has something to reuse.
      ASSERT_TRUE(run("api_request", get_request(peer.url("/warm"))).ok());
      Json request = c.request;
      request["url"] = peer.url("/case");
      auto r = run(c.command, {{"request", request}});
      std::string label = std::string(c.label) + (dying ? ", kept connection dies" : "");
      ASSERT_TRUE(r.ok()) << label << ": " << r.error();
      EXPECT_EQ(r.value()["status"], 200) << label;
      auto got = peer.requests();
      ASSERT_GE(got.size(), 2u) << label;
      // The warm-up call is taken off. A kept request whose connection dies is seen twice, once on
      // the old connection and once on the new; in the other three combinations it is seen once.
      // Two for an unkept POST would mean a sale could be booked twice.
      EXPECT_EQ(got.size() - 1, c.kept && dying ? 2u : 1u) << label;
      if (!dying) {
        // One connection means the warm-up call's was reused, two that the request opened its own.
        EXPECT_EQ(peer.accepted(), c.kept ? 1 : 2) << label;
      }
      for (std::size_t i = 1; i < got.size(); ++i) {
        // Upload requests have no method field, so the default of POST stands for them.
        EXPECT_EQ(got[i].method, request.value("method", "POST")) << label;
        // Both copies of a repeated request must carry the key, since it is what lets a server
        // recognise the second as the same call.
        EXPECT_EQ(got[i].headers.count("idempotency-key"), request["headers"].contains("Idempotency-Key") ? 1u : 0u)
            << label;
      }
    }
  }
}

TEST_F(HttpCommands, PicturesKeepConnectionsApartFromTheCashiersCalls) {
  // A picture never takes the connection a store call left, nor a store call a picture's.
  KeptConnectionPeer peer(*ca_, {});
  auto api = [&] { return run("api_request", get_request(peer.url("/call"))); };
  auto picture = [&] { return run("fetch_image", {{"url", peer.url("/t.webp")}}); };
  // The numbers are running totals: the first call and the first picture open a connection each,
  // and the three steps after them open none.
  const std::pair<const char*, int> steps[] = {{"call", 1}, {"picture", 2}, {"call", 2}, {"picture", 2}, {"call", 2}};
  for (const auto& [what, accepted] : steps) {
    auto r = std::string(what) == "call" ? api() : picture();
    ASSERT_TRUE(r.ok()) << what << ": " << r.error();
    EXPECT_EQ(peer.accepted(), accepted) << what;
  }
  auto got = peer.requests();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].connection, got[2].connection);
  EXPECT_EQ(got[1].connection, got[3].connection);
  EXPECT_NE(got[0].connection, got[1].connection);
}

TEST_F(HttpCommands, IdleConnectionsAreBoundedAndClosedInTime) {
  // Its destructor puts the default limits back even when a failed ASSERT leaves the test early.
  struct Restore {
    ~Restore() { set_http_pool_limits({}); }
  } restore;
  // Small limits, so that four calls at once go over each of them and the idle time passes within
  // the test.
  set_http_pool_limits({.idle_per_origin = 2, .idle_total = 3, .idle_time = std::chrono::milliseconds(400)});
  WorkerPool pool(8);
  KeptConnectionPeer peer(*ca_, {std::chrono::milliseconds(150)});
  auto burst = [&](const std::string& host) {
    std::vector<std::future<CommandResult>> calls;
    for (int i = 0; i < 4; ++i) {
      calls.push_back(std::async(std::launch::async, [&, host] {
        return on_worker(table_, ctx_, pool, "api_request", get_request(peer.url("/b", host)));
      }));
    }
    for (auto& f : calls) EXPECT_TRUE(f.get().ok());
  };
  // Four overlapping calls need four connections, and two may stay idle afterwards. The second
  // burst would leave two more, making four, but the total of three closes one of them.
  burst("localhost");
  EXPECT_TRUE(eventually([&] { return peer.open() <= 2; })) << peer.open() << " open for one origin";
  burst("127.0.0.1");  // the same server under another name is another origin
  EXPECT_TRUE(eventually([&] { return peer.open() <= 3; })) << peer.open() << " open in all";
  EXPECT_LE(http_idle_connections(), 3u);
  // No further call is made here, so the client has to close idle connections by itself and not
  // when the next request happens to come.
  EXPECT_TRUE(eventually([&] { return peer.open() == 0; })) << peer.open() << " still open after the idle time";
  EXPECT_EQ(http_idle_connections(), 0u);
  // Equal counts show that every connection was ended by the client, none by the server.
  EXPECT_EQ(peer.closed_by_client(), peer.accepted());

  // A server that closes idle connections itself: the next call just opens another.
  KeptConnectionPeer closing(*ca_, {.idle_close = std::chrono::milliseconds(100)});
  ASSERT_TRUE(run("api_request", get_request(closing.url("/one"))).ok());
  // Longer than the server's 100 ms and shorter than the pool's 400 ms, so the client may still
  // hold a connection that the server has already closed.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto again = run("api_request", get_request(closing.url("/two")));
  ASSERT_TRUE(again.ok()) << again.error();
  // The second call opens a new connection instead of failing on the dead one, and the request
  // count below shows that it arrived once.
  EXPECT_EQ(closing.accepted(), 2);
  EXPECT_EQ(closing.requests().size(), 2u);
}

TEST_F(HttpCommands, NothingOfACallRidesAlongOnAKeptConnection) {
  // The first call of each pair leaves its headers, body, method and cookies
  // behind; the second, on the same kept connection, sends only its own.
  Json first = api({{"url", peer_->url("/echo")},
                    {"method", "PUT"},
                    {"headers",
                     {{"Authorization", "Bearer t"},
                      {"X-Authorization", "Bearer t"},
                      {"Cookie", "a=1"},
                      {"Content-Type", "application/json"},
                      {"Idempotency-Key", "desktop-x-1"}}},
                    {"body", "{\"n\":1}"}});
  // A PUT with an Idempotency-Key may use a kept connection, so the one it leaves behind is there
  // for the calls that follow.
  ASSERT_EQ(first["status"], 200);
  // This answer sets a cookie. A client that stored cookies would send it with the next request to
  // the same origin.
  ASSERT_EQ(api({{"url", peer_->url("/cookie")}, {"method", "GET"}, {"headers", Json::object()}})["status"], 200);
  Json echoed = Json::parse(
      api({{"url", peer_->url("/echo")}, {"method", "GET"}, {"headers", Json::object()}})["body"].get<std::string>());
  EXPECT_EQ(echoed["method"], "GET");
  EXPECT_EQ(echoed["body"], "");
  // Cookie stands for two leaks at once: the one given with the PUT and the one the server has
  // just set.
  for (const char* name : {"Authorization", "X-Authorization", "Cookie", "Content-Type", "Idempotency-Key"}) {
    EXPECT_FALSE(echoed["headers"].contains(name)) << name;
  }
  // A thumbnail after a proof on the same origin carries no token.
  ASSERT_TRUE(run("fetch_protected_image", {{"url", peer_->url("/bytes/3")}, {"token", "t"}}).ok());
  // Both commands fetch pictures from one origin, so the second can take over the connection on
  // which the token was sent.
  ASSERT_TRUE(run("fetch_image", {{"url", peer_->url("/bytes/3")}}).ok());
  auto sent = peer_->received().back().headers;
  EXPECT_EQ(sent.count("Authorization"), 0u);
  EXPECT_EQ(sent.count("X-Authorization"), 0u);
}

}  // namespace
}  // namespace sarivo
