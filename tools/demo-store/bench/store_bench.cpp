// Requests per second of the demo store for product search and sale submit,
// loaded from this (second) process over loopback HTTPS with keep-alive.
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

using Json = nlohmann::json;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const char* bin = argc > 1 ? argv[1] : "build/bin/sarivo-demo-store";
  fs::path dir = fs::temp_directory_path() / ("sarivo-store-bench-" + std::to_string(getpid()));
  int out[2];
  if (pipe(out) != 0) return 1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    execl(bin, bin, "--port", "0", "--data", dir.c_str(), nullptr);
    _exit(127);
  }
  close(out[1]);
  FILE* lines = fdopen(out[0], "r");
  std::map<std::string, std::string> info;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, lines) && std::string(buffer) != "ready\n") {
    std::string line(buffer, strlen(buffer) - 1);
    info[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
  }
  int port = std::stoi(info["store"].substr(info["store"].rfind(':') + 1));
  auto client = [&] {
    auto c = std::make_unique<httplib::SSLClient>("localhost", port);
    c->set_ca_cert_path(info["ca"].c_str());
    c->enable_server_certificate_verification(true);
    c->set_keep_alive(true);
    c->set_tcp_nodelay(true);
    return c;
  };
  auto login = client()->Post("/go-api/auth/login",
                              "username=" + info["user"] + "&password=" + info["password"] +
                                  "&app_secret=" + info["app-secret"] + "&device_id=bench",
                              "application/x-www-form-urlencoded");
  std::string access = Json::parse(login->body)["data"]["access_token"];
  httplib::Headers auth{{"Authorization", "Bearer " + access}};
  client()->Post("/go-api/pos/register/open",
                 {{"Authorization", "Bearer " + access}, {"Idempotency-Key", "bench-open"}},
                 "cash_in_hand=0&opening_cash=0&note=", "application/x-www-form-urlencoded");
  // A stock-free top-up, so that sales never run out of stock.
  Json item = Json::parse(client()->Get("/go-api/pos/products?term=NOM-TOPUP&catg=0&limit=1", auth)->body)[0];
  Json detail = Json::parse(
      client()->Get(("/go-api/pos/product-detail?product_id=" + item["id"].dump()).c_str(), auth)->body)["item"];
  long long fee = detail["fee"], admin = detail["admin"], amount = 50000, price = amount + fee + admin;

  auto run = [&](const char* name, int threads, int per_thread, auto request) {
    std::atomic<int> failures{0};
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
      pool.emplace_back([&, t] {
        auto c = client();
        for (int i = 0; i < per_thread; ++i) {
          if (!request(*c, t, i)) ++failures;
        }
      });
    }
    for (auto& th : pool) th.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("  %-15s %6.0f requests/s (%d requests, %d connections, %d failed)\n", name,
                threads * per_thread / seconds, threads * per_thread, threads, failures.load());
  };
  std::printf("demo store over loopback HTTPS, load from a second process\n");
  run("product search", 4, 500, [&](httplib::SSLClient& c, int, int i) {
    auto r = c.Get(
        ("/go-api/pos/products?term=" + std::string(i % 2 ? "Beras" : "8991000000") + "&catg=0&limit=10&warehouse_id=1")
            .c_str(),
        auth);
    return r && r->status == 200;
  });
  run("sale submit", 4, 100, [&](httplib::SSLClient& c, int t, int i) {
    Json products = Json::array({{{"product_id", item["id"]},
                                  {"quantity", amount},
                                  {"unit_quantity", amount},
                                  {"unit_price", 1},
                                  {"fee", fee},
                                  {"admin", admin},
                                  {"subtotal", price},
                                  {"konversi", 1},
                                  {"product_unit_id", 1}}});
    Json payments = Json::array({{{"paid_by", "CASH"}, {"amount", price}, {"balance_amount", 0}}});
    std::string body = "customer_id=1&warehouse_id=1&biller_id=1&pos=1&grand_total=" + std::to_string(price) +
                       "&products=" + httplib::detail::encode_query_param(products.dump()) +
                       "&payments=" + httplib::detail::encode_query_param(payments.dump());
    httplib::Headers h{{"Authorization", "Bearer " + access},
                       {"Idempotency-Key", "bench-" + std::to_string(t) + "-" + std::to_string(i)}};
    auto r = c.Post("/go-api/pos/sales", h, body, "application/x-www-form-urlencoded");
    return r && r->status == 200;
  });
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  fs::remove_all(dir);
  return 0;
}
