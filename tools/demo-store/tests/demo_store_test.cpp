// The demo store as a black box over HTTPS with the CA it generated.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// Runs one store process for the whole suite and drives it over HTTPS, checking what a client
// sees: statuses, messages, headers and stock counts. The suite setup forks the binary and reads
// its address, CA path and credentials from its output; the helpers build requests from those
// values. A typical test signs in, opens a register, reads a product, posts a sale under an
// idempotency key and reads the product again. Data and open registers carry over from test to
// test, so keys must differ between tests and stock is compared with a figure read earlier in the
// same test.
class DemoStore : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A refused upload ends in a closed socket; that must fail a write, not the test.
    signal(SIGPIPE, SIG_IGN);
    // The process id keeps parallel runs apart. Clearing the folder first matters when an earlier
    // process with the same id left one behind, as the store must start from empty data.
    dir_ = fs::temp_directory_path() / ("sarivo-demo-test-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_ = fork();
    if (pid_ == 0) {
      // The child's standard output becomes the pipe's write end, so what the store prints there
      // reaches the parent's read loop.
      dup2(out[1], 1);
      close(out[0]);
      // The port is passed as 0 and the one really used is read from the store's output below.
      // execl returns only when it fails, so the next line runs only then.
      execl(SARIVO_DEMO_STORE_BIN, SARIVO_DEMO_STORE_BIN, "--port", "0", "--data", dir_.c_str(), nullptr);
      // _exit skips the exit handlers and stdio buffers copied from the test process. The child's
      // end also closes the pipe, which lets the parent's loop finish.
      _exit(127);
    }
    // The parent has to drop its own copy of the write end. Otherwise fgets would wait forever if
    // the store died before printing "ready", because the pipe would never report end of file.
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    char buffer[512];
    // Each line is a name, a space and a value, cut at the first space, so later spaces stay in
    // the value. The loop ends at "ready" or when the store exits. The stream stays open
    // afterwards, since without a reader later output of the store would fail.
    while (fgets(buffer, sizeof buffer, lines) != nullptr) {
      std::string line(buffer);
      line.pop_back();
      if (line == "ready") break;
      auto space = line.find(' ');
      info_[line.substr(0, space)] = line.substr(space + 1);
    }
    // count is used because info_["store"] would insert an empty entry and hide that the line
    // never came.
    ASSERT_TRUE(info_.count("store")) << "the store did not start";
    port_ = std::stoi(info_["store"].substr(info_["store"].rfind(':') + 1));
  }
  static void TearDownTestSuite() {
    kill(pid_, SIGTERM);
    // Waiting reaps the child and makes sure that the store is gone before its data folder is
    // removed.
    waitpid(pid_, nullptr, 0);
    fs::remove_all(dir_);
  }

  // Trusts only the CA the store reported and keeps verification on, so each call also tests the
  // certificate. The host must be "localhost", the name the certificate is checked against, and
  // not an IP address.
  std::unique_ptr<httplib::SSLClient> client() {
    auto c = std::make_unique<httplib::SSLClient>("localhost", port_);
    c->set_ca_cert_path(info_["ca"].c_str());
    c->enable_server_certificate_verification(true);
    return c;
  }

  // Encodes names and values separately, so the JSON sent in fields such as "products" cannot
  // break the form: an "&" inside a value travels as "%26" and does not start a new field.
  static std::string form(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [k, v] : fields) {
      if (!out.empty()) out += '&';
      out += httplib::detail::encode_query_param(k) + "=" + httplib::detail::encode_query_param(v);
    }
    return out;
  }

  // A status of 0 means that no complete HTTP answer arrived; the body is then null and the
  // headers are empty.
  struct Answer {
    int status;
    Json body;
    httplib::Headers headers;
  };

  // Sends one request on a connection of its own, so a connection that the store closed or dropped
  // cannot disturb the next call.
  Answer call(const std::string& method, const std::string& path, const std::string& body = "",
              httplib::Headers headers = {}, const std::string& type = "application/x-www-form-urlencoded") {
    auto c = client();
    // A method other than GET, DELETE or PATCH is sent as POST. GET and DELETE ignore the body and
    // type arguments.
    httplib::Result r = method == "GET"      ? c->Get(path.c_str(), headers)
                        : method == "DELETE" ? c->Delete(path.c_str(), headers)
                        : method == "PATCH"  ? c->Patch(path.c_str(), headers, body, type.c_str())
                                             : c->Post(path.c_str(), headers, body, type.c_str());
    if (!r) return {0, Json(), {}};
    // With exceptions off, an answer that is not JSON becomes a discarded value, for which
    // is_object() is false, and the test can still check the status.
    return {r->status, Json::parse(r->body, nullptr, false), r->headers};
  }

  // Returns the answer's "data", which holds the long-lived "token" for refreshing and the
  // short-lived "access_token" for other calls. The device matters, since a new sign-in on the
  // same one retires its earlier long-lived token.
  Json sign_in(const std::string& device = "device-test") {
    auto a = call("POST", "/go-api/auth/login",
                  form({{"username", info_["user"]},
                        {"password", info_["password"]},
                        {"app_secret", info_["app-secret"]},
                        {"device_id", device}}),
                  {{"X-App-Secret", info_["app-secret"]}});
    // EXPECT is needed here because ASSERT returns without a value and so compiles only in void
    // functions.
    EXPECT_EQ(a.status, 200) << a.body.dump();
    return a.body["data"];
  }

  // An empty key sends no Idempotency-Key header at all, so the store has nothing by which to
  // recognise a repeat.
  httplib::Headers bearer(const std::string& token, const std::string& key = "") {
    httplib::Headers h{{"Authorization", "Bearer " + token}};
    if (!key.empty()) h.emplace("Idempotency-Key", key);
    return h;
  }

  // Asks the store anew on every call, so reading the product before and after a sale shows the
  // change in stock.
  Json product(const std::string& access, int id) {
    return call("GET", "/go-api/pos/product-detail?product_id=" + std::to_string(id) + "&warehouse_id=1", "",
                bearer(access))
        .body["item"];
  }

  // Builds a sale of one product whose subtotal and grand total agree: a price of 5000 and a
  // quantity of 2 give 10000 for both. The payments are not matched to that total, which lets a
  // test send a wrong one. The extra text is appended as it stands and must already be form
  // encoded.
  std::string sale_form(const Json& item, int qty, const Json& payments, const std::string& extra = "") {
    long long price = item["unit_price"];
    Json products = Json::array({{{"product_id", item["id"]},
                                  {"product_name", item["name"]},
                                  {"quantity", qty},
                                  {"unit_quantity", qty},
                                  {"unit_price", price},
                                  {"item_discount", 0},
                                  {"fee", 0},
                                  {"admin", 0},
                                  {"subtotal", price * qty},
                                  {"konversi", 1},
                                  {"product_unit_id", 1}}});
    std::string body = form({{"customer", "2"},
                             {"customer_id", "2"},
                             {"warehouse", "1"},
                             {"warehouse_id", "1"},
                             {"biller", "1"},
                             {"biller_id", "1"},
                             {"pos", "1"},
                             {"products", products.dump()},
                             {"payments", payments.dump()},
                             {"grand_total", std::to_string(price * qty)}});
    return extra.empty() ? body : body + "&" + extra;
  }

  // The amount is what the customer hands over, change included: a sale of 20000 paid with 23000
  // is cash(23000, 3000).
  static Json cash(long long amount, long long change = 0) {
    return Json::array({{{"paid_by", "CASH"}, {"amount", amount}, {"payment_note", ""}, {"balance_amount", change}}});
  }

  // Lines of the stock-free top-up: any number of them can be sold.
  Json topup_lines(const std::string& access, int count, long long amount, long long& total) {
    // The product is found by its code, so the tests do not depend on its id. Its fee and admin
    // charge are then read from the product detail.
    Json hits = call("GET", "/go-api/pos/products?term=NOM-TOPUP&catg=0&limit=1", "", bearer(access)).body;
    Json item = product(access, hits[0]["id"]);
    long long fee = item["fee"], admin = item["admin"];
    Json lines = Json::array();
    // The total is handed back through the reference and must equal the sum of the subtotals, as
    // the caller sends it as grand_total. With an amount of 10000, a fee of 1500 and an admin
    // charge of 1000, two lines give 25000.
    total = 0;
    for (int i = 0; i < count; ++i) {
      // The unit price is 1 and the quantity carries the rupiah amount, so a top-up of 10000 is
      // 10000 units. Fee and admin are added once per line, not once per unit.
      lines.push_back({{"product_id", item["id"]},
                       {"product_name", "Top Up E-Wallet pelanggan nomor " + std::to_string(i)},
                       {"quantity", amount},
                       {"unit_quantity", amount},
                       {"unit_price", 1},
                       {"item_discount", 0},
                       {"fee", fee},
                       {"admin", admin},
                       {"subtotal", amount + fee + admin},
                       {"konversi", 1},
                       {"product_unit_id", 1},
                       {"serial_no", ""},
                       {"expired_product", ""}});
      total += amount + fee + admin;
    }
    return lines;
  }

  // Sends lines, payments and total exactly as given, without making them agree, so it serves both
  // valid carts and deliberately bad values.
  static std::string sale_of(const Json& lines, const Json& payments, long long total) {
    return form({{"customer_id", "2"},
                 {"warehouse_id", "1"},
                 {"biller_id", "1"},
                 {"pos", "1"},
                 {"products", lines.dump()},
                 {"payments", payments.dump()},
                 {"grand_total", std::to_string(total)}});
  }

  // These are static because gtest creates a new fixture object for each test, while the process
  // and its details must last for the whole suite.
  static inline fs::path dir_;
  static inline pid_t pid_ = 0;
  static inline int port_ = 0;
  static inline std::map<std::string, std::string> info_;
};

TEST_F(DemoStore, SignInChecksSecretPasswordAndDevice) {
  const std::pair<std::vector<std::pair<std::string, std::string>>, int> cases[] = {
      {{{"username", info_["user"]}, {"password", info_["password"]}, {"app_secret", "wrong"}, {"device_id", "d"}},
       403},
      {{{"username", info_["user"]}, {"password", "salah"}, {"app_secret", info_["app-secret"]}, {"device_id", "d"}},
       401},
      {{{"username", "nobody"}, {"password", "x"}, {"app_secret", info_["app-secret"]}, {"device_id", "d"}}, 401},
  };
  // A wrong app secret gives 403 even with the right password. A wrong password and an unknown
  // user both give 401, so the status does not tell which of the two was wrong.
  for (const auto& [fields, status] : cases) {
    auto a = call("POST", "/go-api/auth/login", form(fields));
    EXPECT_EQ(a.status, status);
    EXPECT_FALSE(a.body["message"].get<std::string>().empty());
  }
  Json first = sign_in("device-a");
  EXPECT_EQ(call("POST", "/go-api/auth/refresh", "", bearer(first["token"])).status, 200);
  // Signing in again on the same device retires the earlier long-lived token.
  Json second = sign_in("device-a");
  EXPECT_EQ(call("POST", "/go-api/auth/refresh", "", bearer(first["token"])).status, 401);
  // The long-lived token is accepted in X-Authorization as well as in Authorization, which the
  // refreshes above use.
  auto refreshed =
      call("POST", "/go-api/auth/refresh", "", {{"X-Authorization", "Bearer " + second["token"].get<std::string>()}});
  ASSERT_EQ(refreshed.status, 200);
  EXPECT_EQ(call("GET", "/go-api/health", "", bearer(refreshed.body["data"]["access_token"])).body["status"],
            "success");
  EXPECT_EQ(call("GET", "/go-api/health", "", bearer("not-a-token")).status, 401);
}

TEST_F(DemoStore, AnExpiredAccessTokenIsRefusedAsTokenExpired) {
  // The lifetime is a setting of the whole store, not of one session, so a test that shortens it
  // has to put it back.
  auto set_ttl = [&](int seconds) {
    return call("POST", "/__control/faults", Json{{"access_ttl", seconds}}.dump(),
                {{"X-Admin-Token", info_["admin-token"]}}, "application/json");
  };
  EXPECT_EQ(call("POST", "/__control/faults", "{}", {{"X-Admin-Token", "wrong"}}, "application/json").status, 403);
  ASSERT_EQ(set_ttl(1).status, 200);
  Json session = sign_in();
  // Waits more than twice the one-second lifetime, so the token has expired even if times are kept
  // in whole seconds.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  auto a = call("GET", "/go-api/pos/config", "", bearer(session["access_token"]));
  // The normal 900 seconds come back before any check, or the tokens of later tests would expire
  // after one second.
  set_ttl(900);
  EXPECT_EQ(a.status, 401);
  EXPECT_EQ(a.body["message"], "token_expired");
}

TEST_F(DemoStore, ASaleRepeatedWithItsKeyIsStoredOnce) {
  std::string access = sign_in()["access_token"];
  // The answer is ignored on purpose: an earlier test may have left a register open, and opening a
  // second one gives 422. Either way one is open for the sale.
  call("POST", "/go-api/pos/register/open", "cash_in_hand=50000&opening_cash=50000&note=", bearer(access, "open-1"));
  Json item = product(access, 5);
  long long stock = item["available_stock"];
  long long total = item["unit_price"].get<long long>() * 2;
  std::string body = sale_form(item, 2, cash(total + 3000, 3000));
  auto first = call("POST", "/go-api/pos/sales", body, bearer(access, "desktop-sale-once"));
  ASSERT_EQ(first.status, 200) << first.body.dump();
  EXPECT_EQ(first.body["payment_status"], "paid");
  EXPECT_EQ(first.body["reference_no"].get<std::string>().rfind("SALE/POS/", 0), 0u);
  // The repeat must bring back the first answer in full, and the stock must have fallen by 2, not
  // by 4.
  auto again = call("POST", "/go-api/pos/sales", body, bearer(access, "desktop-sale-once"));
  EXPECT_EQ(again.body, first.body);
  EXPECT_EQ(product(access, 5)["available_stock"], stock - 2);
  // The same key with another body is refused and changes nothing.
  auto other = call("POST", "/go-api/pos/sales", sale_form(item, 1, cash(total)), bearer(access, "desktop-sale-once"));
  EXPECT_EQ(other.status, 409);
  EXPECT_EQ(product(access, 5)["available_stock"], stock - 2);
  // The server checks the total and the stock.
  std::string wrong = sale_form(item, 2, cash(total));
  // "grand_total=" has 12 characters, so the digits after it are replaced: with a total of 10000
  // the field becomes "grand_total=1". The payment still covers the real total, which leaves the
  // stated total as the only error.
  wrong.replace(wrong.find("grand_total=") + 12, std::to_string(total).size(), "1");
  EXPECT_EQ(call("POST", "/go-api/pos/sales", wrong, bearer(access, "desktop-sale-wrong")).status, 422);
  auto too_many =
      call("POST", "/go-api/pos/sales", sale_form(item, 100000, cash(0)), bearer(access, "desktop-sale-many"));
  EXPECT_EQ(too_many.status, 422);
  // The payment of 0 is wrong too, so the message is checked to show that it was the stock that
  // stopped the sale.
  EXPECT_NE(too_many.body["message"].get<std::string>().find("Stok"), std::string::npos);
}

TEST_F(DemoStore, ASaleWhoseAnswerWasLostIsReplayedNotRepeated) {
  std::string access = sign_in()["access_token"];
  call("POST", "/go-api/pos/register/open", "cash_in_hand=0&opening_cash=0&note=", bearer(access, "open-drop"));
  Json item = product(access, 13);
  long long stock = item["available_stock"];
  std::string body = sale_form(item, 1, cash(item["unit_price"]));
  // Arms the fault for one answer only. The sale should stay the next request after this, or
  // another answer could use up the drop.
  ASSERT_EQ(call("POST", "/__control/faults", R"({"drop_next":1})", {{"X-Admin-Token", info_["admin-token"]}},
                 "application/json")
                .status,
            200);
  // The sale is stored, but its answer never arrives whole.
  auto lost = call("POST", "/go-api/pos/sales", body, bearer(access, "desktop-sale-dropped"));
  EXPECT_NE(lost.status, 200);
  auto retried = call("POST", "/go-api/pos/sales", body, bearer(access, "desktop-sale-dropped"));
  ASSERT_EQ(retried.status, 200) << retried.body.dump();
  // The replay is marked by this header, which tells it apart from a sale stored a second time;
  // the stock check below confirms it.
  EXPECT_EQ(retried.headers.find("Idempotent-Replayed")->second, "true");
  EXPECT_EQ(product(access, 13)["available_stock"], stock - 1);
}

TEST_F(DemoStore, AHeldOrderIsRetiredByTheSaleThatCompletesIt) {
  std::string access = sign_in()["access_token"];
  call("POST", "/go-api/pos/register/open", "cash_in_hand=0&opening_cash=0&note=", bearer(access, "open-2"));
  Json item = product(access, 8);
  // suspend=1 holds the cart as an open order, so it needs no payments. The extra text is form
  // encoded by hand: "Meja+3" is stored as "Meja 3".
  std::string hold = sale_form(item, 1, Json::array(), "suspend=1&suspend_note=Meja+3&customer_name=Budi");
  auto held = call("POST", "/go-api/pos/sales", hold, bearer(access, "desktop-hold-1"));
  ASSERT_TRUE(held.body["success"].get<bool>()) << held.body.dump();
  std::string id = std::to_string(held.body["id"].get<long long>());
  auto order = call("GET", "/go-api/pos/open-orders/" + id, "", bearer(access));
  EXPECT_EQ(order.body["items"][0]["product_id"], item["id"]);
  EXPECT_EQ(order.body["sale"]["note"], "Meja 3");
  // delete_id names the held order that this sale completes. The order must then be gone, so that
  // it cannot be sold again.
  auto sold = call("POST", "/go-api/pos/sales", sale_form(item, 1, cash(item["unit_price"]), "delete_id=" + id),
                   bearer(access, "desktop-sale-held"));
  ASSERT_EQ(sold.status, 200) << sold.body.dump();
  EXPECT_EQ(call("GET", "/go-api/pos/open-orders/" + id, "", bearer(access)).status, 404);
}

TEST_F(DemoStore, TransfersNeedAReservedMutationAndProofsNeedAToken) {
  std::string access = sign_in()["access_token"];
  call("POST", "/go-api/pos/register/open", "cash_in_hand=0&opening_cash=0&note=", bearer(access, "open-3"));
  Json item = product(access, 11);
  long long price = item["unit_price"];
  Json transfer = Json::array({{{"paid_by", "TRANSFER BCA"},
                                {"amount", price},
                                {"payment_note", ""},
                                {"balance_amount", 0},
                                {"bank_mutation_token", ""},
                                {"bank_mutation_bypass", "0"}}});
  // The transfer has neither a verification token nor a bypass, so the sale is refused although
  // its amount is right.
  auto refused = call("POST", "/go-api/pos/sales", sale_form(item, 1, transfer), bearer(access, "desktop-sale-t1"));
  EXPECT_EQ(refused.status, 422);
  // Plays the part of the bank: the admin route records an incoming transfer for the check below
  // to find. The sender is stored as "RINA" and asked for as "rina", so the match must ignore
  // case.
  call("POST", "/__control/mutations",
       Json{{"bank", "TRANSFER BCA"}, {"amount", price}, {"sender_name", "RINA"}}.dump(),
       {{"X-Admin-Token", info_["admin-token"]}}, "application/json");
  auto check =
      call("POST", "/go-api/pos/bank-mutation/verify",
           form({{"bank", "TRANSFER BCA"}, {"amount", std::to_string(price)}, {"sender_name", "rina"}, {"date", ""}}),
           bearer(access));
  ASSERT_EQ(check.status, 200) << check.body.dump();
  // The token links the payment to the mutation just found. The same payment is used again at the
  // end of the test under a new key, so that refusal cannot come from the idempotency check.
  transfer[0]["bank_mutation_token"] = check.body["verification_token"];

  // With a proof picture, as the app sends it: multipart.
  auto c = client();
  httplib::MultipartFormDataItems parts;
  for (const auto& field : std::vector<std::pair<std::string, std::string>>{
           {"customer_id", "2"}, {"warehouse_id", "1"}, {"biller_id", "1"}, {"pos", "1"}}) {
    parts.push_back({field.first, field.second, "", ""});
  }
  Json products =
      Json::array({{{"product_id", item["id"]}, {"quantity", 1}, {"unit_price", price}, {"product_unit_id", 1}}});
  parts.push_back({"products", products.dump(), "", ""});
  parts.push_back({"payments", transfer.dump(), "", ""});
  // The number in the field name is the payment's position in the array, so this picture belongs
  // to the first payment, where its address is read back below.
  parts.push_back({"payment_attachment_0", "\x89PNG proof", "bukti.png", "image/png"});
  auto sold = c->Post("/go-api/pos/sales", bearer(access, "desktop-sale-t2"), parts);
  ASSERT_TRUE(sold);
  ASSERT_EQ(sold->status, 200) << sold->body;
  std::string sale = std::to_string(Json::parse(sold->body)["sale_id"].get<long long>());
  auto detail = call("GET", "/go-api/sales/" + sale + "/detail", "", bearer(access));
  std::string url = detail.body["data"]["payments"][0]["attachment_url"];
  // The address in the detail is absolute, while the client wants only a path, so everything
  // before "/go-api/" is cut off.
  std::string path = url.substr(url.find("/go-api/"));
  EXPECT_EQ(call("GET", path).status, 401);
  auto proof = client()->Get(path.c_str(), bearer(access));
  ASSERT_TRUE(proof);
  EXPECT_EQ(proof->body, "\x89PNG proof");
  EXPECT_EQ(proof->get_header_value("Content-Type"), "image/png");
  // A used mutation cannot pay twice.
  EXPECT_EQ(call("POST", "/go-api/pos/sales", sale_form(item, 1, transfer), bearer(access, "desktop-sale-t3")).status,
            422);
}

TEST_F(DemoStore, RegisterFiguresAddUpAndClose) {
  // A user of its own: a fresh register.
  std::string access = sign_in("device-register")["access_token"];
  // This sign-in differs from the others only in its device, so a register opened by an earlier
  // test may still be open. Closing first makes sure that the figures below start from nothing.
  auto before =
      call("POST", "/go-api/pos/register/close",
           form({{"total_cash", "0"}, {"total_cheques", "0"}, {"total_cc_slips", "0"}, {"note", ""}, {"user_id", ""}}),
           bearer(access, "close-before"));
  EXPECT_EQ(before.status, 200) << before.body.dump();
  ASSERT_EQ(call("POST", "/go-api/pos/register/open", "cash_in_hand=100000&opening_cash=100000&note=Pagi",
                 bearer(access, "open-r"))
                .status,
            200);
  EXPECT_EQ(call("POST", "/go-api/pos/register/open", "cash_in_hand=1&opening_cash=1&note=", bearer(access, "open-r2"))
                .status,
            422);
  call("POST", "/go-api/pos/register/add-cash", "amount=20000&note=Receh", bearer(access, "add-r"));
  Json item = product(access, 14);
  long long price = item["unit_price"];
  ASSERT_EQ(call("POST", "/go-api/pos/sales", sale_form(item, 1, cash(price)), bearer(access, "sale-r")).status, 200);
  call("POST", "/go-api/expenses",
       form({{"category_id", "2"},
             {"warehouse_id", "1"},
             {"amount", "15000"},
             {"paid_by", "CASH"},
             {"reference", ""},
             {"note", "Listrik"}}),
       bearer(access, "exp-r"));
  auto s = call("GET", "/go-api/pos/register-summary?_=1", "", bearer(access)).body;
  EXPECT_TRUE(s["has_open_register"].get<bool>());
  EXPECT_EQ(s["opening_cash"], 100000);
  EXPECT_EQ(s["sales"]["cash"]["paid"], price);
  EXPECT_EQ(s["expenses"], 15000);
  // The cash sale and the added cash raise the expected drawer and the cash expense lowers it: at
  // a price of 5000 this is 100000 + 20000 + 5000 - 15000 = 110000.
  EXPECT_EQ(s["cash_calc"]["expected_total_cash"], 100000 + 20000 + price - 15000);
  auto history = call("GET", "/go-api/pos/register-cash-history?_=1", "", bearer(access)).body["rows"];
  EXPECT_EQ(history.size(), 2u);
  // A negative count must be accepted too, so these two fields cannot be read with the rule for
  // ordinary amounts, which starts at 0.
  auto closed = call("POST", "/go-api/pos/register/close",
                     form({{"total_cash", "-5000"},
                           {"total_cash_submitted", "-5000"},
                           {"total_cheques", "0"},
                           {"total_cc_slips", "0"},
                           {"note", "Selisih"},
                           {"transfer_opened_bills", "no"},
                           {"user_id", std::to_string(s["user_id"].get<long long>())}}),
                     bearer(access, "close-r"));
  EXPECT_EQ(closed.status, 200) << closed.body.dump();
  EXPECT_FALSE(
      call("GET", "/go-api/pos/register-summary?_=1", "", bearer(access)).body["has_open_register"].get<bool>());
  // A sale needs an open register.
  EXPECT_EQ(call("POST", "/go-api/pos/sales", sale_form(item, 1, cash(price)), bearer(access, "sale-closed")).status,
            422);
}

TEST_F(DemoStore, ACartOfTwoHundredLinesIsSoldAndHeld) {
  std::string access = sign_in()["access_token"];
  call("POST", "/go-api/pos/register/open", "cash_in_hand=0&opening_cash=0&note=", bearer(access, "open-big"));
  long long total = 0;
  Json lines = topup_lines(access, 200, 10000, total);
  std::string body = sale_of(lines, cash(total), total);
  // Makes sure the cart is really large. The HTTP library by default limits form bodies to 8192
  // bytes, so a small one would not show that the store's own limit applies.
  ASSERT_GT(body.size(), 60000u);
  auto sold = call("POST", "/go-api/pos/sales", body, bearer(access, "desktop-sale-big"));
  ASSERT_EQ(sold.status, 200) << sold.body.dump();
  std::string sale = std::to_string(sold.body["sale_id"].get<long long>());
  auto detail = call("GET", "/go-api/sales/" + sale + "/detail", "", bearer(access)).body["data"];
  EXPECT_EQ(detail["rows"].size(), 200u);
  EXPECT_EQ(detail["inv"]["grand_total"], total);

  // The same lines are sent again with suspend=1 and a new key, as the old key with a changed body
  // would give 409.
  auto held = call("POST", "/go-api/pos/sales", body + "&suspend=1&suspend_note=Besar", bearer(access, "desktop-hold-big"));
  ASSERT_TRUE(held.body["success"].get<bool>()) << held.body.dump();
  auto order = call("GET", "/go-api/pos/open-orders/" + std::to_string(held.body["id"].get<long long>()), "", bearer(access));
  EXPECT_EQ(order.body["items"].size(), 200u);
}

TEST_F(DemoStore, AFilteredSalesListAnswersAndKeepsTheStoreFree) {
  std::string access = sign_in()["access_token"];
  call("POST", "/go-api/pos/register/open", "cash_in_hand=0&opening_cash=0&note=", bearer(access, "open-list"));
  Json item = product(access, 16);
  auto sold = call("POST", "/go-api/pos/sales", sale_form(item, 1, cash(item["unit_price"])), bearer(access, "sale-list"));
  ASSERT_EQ(sold.status, 200) << sold.body.dump();
  std::string reference = sold.body["reference_no"];
  std::atomic<bool> listing{true};
  std::atomic<int> answered{0};
  // Sign-ins and health checks go on while the filtered lists run.
  std::thread others([&] {
    while (listing) {
      if (call("GET", "/go-api/health", "", bearer(access)).status == 200) ++answered;
    }
  });
  std::string filters = "warehouse_id=1&start_date=2000-01-01&end_date=2999-12-31&sale_status=completed&payment_status=paid";
  // One search matches exactly one sale and the other matches none, so both a hit and an empty
  // result must come back in time.
  for (const std::string& search : {reference, std::string("nobody-by-this-name")}) {
    auto c = client();
    // Ten seconds bound the wait, so a filter that hangs shows up as a failed request and not as a
    // test that never ends.
    c->set_read_timeout(10, 0);
    auto r = c->Get(("/go-api/sales?start=0&length=10&search=" + httplib::detail::encode_query_param(search) + "&" + filters).c_str(),
                    bearer(access));
    ASSERT_TRUE(r) << "the filtered list did not answer";
    ASSERT_EQ(r->status, 200) << r->body;
    Json rows = Json::parse(r->body)["data"];
    EXPECT_EQ(rows.size(), search == reference ? 1u : 0u);
  }
  // The flag stops the loop and join waits for its last call, so the counter is final when it is
  // checked.
  listing = false;
  others.join();
  EXPECT_GT(answered.load(), 0);
}

TEST_F(DemoStore, ValuesTheStoreCannotKeepAreRefusedWithAMessage) {
  std::string access = sign_in()["access_token"];
  call("POST", "/go-api/pos/register/open", "cash_in_hand=0&opening_cash=0&note=", bearer(access, "open-bad"));
  Json item = product(access, 20);
  long long stock = item["available_stock"];
  long long price = item["unit_price"];
  // Starts from a valid line and replaces one field, so each refusal can be traced to that field.
  auto line = [&](const char* key, const Json& value) {
    Json l = {{"product_id", item["id"]}, {"quantity", 1}, {"unit_price", price}, {"product_unit_id", 1}};
    l[key] = value;
    return Json::array({l});
  };
  // The values lie on different sides of the limits: 9e18 still fits a 64-bit integer but is far
  // above the largest amount of 10^15, 9.3e18 does not even fit, and 1e-300 is far below the
  // thousandths in which quantities are kept.
  const std::pair<const char*, std::string> cases[] = {
      {"price beyond any amount", sale_of(line("unit_price", 9e18), cash(price), price)},
      {"quantity true", sale_of(line("quantity", true), cash(price), price)},
      {"quantity too small to count", sale_of(line("quantity", 1e-300), cash(0), 0)},
      {"fractional product id", sale_of(line("product_id", 1.9), cash(price), price)},
      {"product id as SQL", sale_of(line("product_id", "1 OR 1=1"), cash(price), price)},
      {"payment not an object", sale_of(line("quantity", 1), Json::array({1}), price)},
      {"paid_by a number", sale_of(line("quantity", 1), Json::array({{{"paid_by", 5}, {"amount", price}}}), price)},
      {"payment beyond any amount",
       sale_of(line("quantity", 1), Json::array({{{"paid_by", "CASH"}, {"amount", 9.3e18}}}), price)},
  };
  int n = 0;
  for (const auto& [name, body] : cases) {
    // Each case has its own key, so none can be answered as a repeat of, or a conflict with, the
    // one before.
    auto a = call("POST", "/go-api/pos/sales", body, bearer(access, "bad-" + std::to_string(n++)));
    EXPECT_EQ(a.status, 422) << name << ": " << a.body.dump();
    EXPECT_TRUE(a.body["message"].is_string() && !a.body["message"].get<std::string>().empty()) << name;
  }
  EXPECT_EQ(product(access, 20)["available_stock"], stock);

  // Ids of up to 18 digits match a route. 9223372036854775808 is 2^63 and has 19 digits, so it
  // must be turned away before it is converted, while the id of 17 digits gets through and simply
  // names no sale.
  const std::pair<const char*, int> paths[] = {
      {"/go-api/sales/9223372036854775808/detail", 404},
      {"/go-api/sales/99999999999999999/detail", 404},
      {"/go-api/pos/open-orders/18446744073709551616", 404},
      {"/assets/thumbsmini/thumb-99999999999999999999.png", 404},
  };
  for (const auto& [path, status] : paths) {
    auto a = call("GET", path, "", bearer(access));
    EXPECT_EQ(a.status, status) << path;
    EXPECT_TRUE(a.body.is_object() && a.body["message"].is_string()) << path;
  }
}

TEST_F(DemoStore, AKeyReusedWithAnotherQueryIsAConflict) {
  std::string access = sign_in()["access_token"];
  call("POST", "/go-api/pos/register/open", "cash_in_hand=0&opening_cash=0&note=", bearer(access, "open-query"));
  Json item = product(access, 22);
  std::string body = sale_form(item, 1, cash(item["unit_price"]));
  ASSERT_EQ(call("POST", "/go-api/pos/sales", body, bearer(access, "sale-query")).status, 200);
  // The body and key are unchanged and only the query differs, so the store must count the query
  // as part of the request when it compares a repeat.
  EXPECT_EQ(call("POST", "/go-api/pos/sales?delete_id=1", body, bearer(access, "sale-query")).status, 409);
}

TEST_F(DemoStore, ABodyThatWouldBeRefusedIsNotRead) {
  std::string access = sign_in()["access_token"];
  // This is only the length announced to the store. The content is produced chunk by chunk, so the
  // test never holds a gibibyte in memory.
  const std::size_t gib = std::size_t{1} << 30;
  struct Case {
    const char* path;
    httplib::Headers headers;
    int status;
  };
  // The cases follow the order of the checks: the path comes first, then the user, then the
  // declared size. The second has no token and gets 401, although its body is too big as well.
  const Case cases[] = {
      {"/no/such/place", {}, 404},
      {"/go-api/pos/sales", {}, 401},
      {"/go-api/pos/sales", bearer(access, "huge-body"), 413},
  };
  for (const auto& c : cases) {
    std::size_t sent = 0;
    std::string chunk(1 << 20, 'a');
    auto r = client()->Post(
        c.path, c.headers, gib,
        [&](size_t, size_t, httplib::DataSink& sink) {
          // Counts what is handed to the connection, not what the store reads. A failed write
          // returns false, which ends the upload.
          sent += chunk.size();
          return sink.write(chunk.data(), chunk.size());
        },
        "application/x-www-form-urlencoded");
    // The answer may or may not reach the client before its write fails;
    // what counts is that the store stopped reading early.
    if (r) {
      EXPECT_EQ(r->status, c.status) << c.path;
    }
    // The limit of 64 MiB leaves room for data that sits in socket buffers unread, yet is far
    // below the announced 1 GiB.
    EXPECT_LT(sent, std::size_t{64} << 20) << c.path;
  }
  EXPECT_EQ(call("GET", "/go-api/health", "", bearer(access)).status, 200);
}

TEST_F(DemoStore, IdleConnectionsDoNotStarveOthers) {
  std::vector<int> idle;
  // These are plain TCP connections that never begin the TLS handshake. If each holds a worker,
  // the store needs more than 40 of them to answer the request below.
  for (int i = 0; i < 40; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    idle.push_back(fd);
  }
  auto c = client();
  c->set_read_timeout(5, 0);
  auto r = c->Get("/go-api/health");
  // The sockets are closed before the assertion, because a failing ASSERT returns at once and
  // would leave them open for the tests that follow.
  for (int fd : idle) close(fd);
  ASSERT_TRUE(r) << "the store did not answer beside 40 idle connections";
  // No token is sent, so 401 is the expected answer; it shows that the request was served within
  // the five seconds.
  EXPECT_EQ(r->status, 401);
}

}  // namespace
