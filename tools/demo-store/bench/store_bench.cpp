// Requests per second and p99 latency of the demo store for product search
// and sale submit, loaded from this (second) process over loopback HTTPS with
// keep-alive, while slow clients hold connections open.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "child_store.h"

using Json = nlohmann::json;

// bench-demo-store [STORE] [--quick]: --quick runs a few requests of a few clients.
int main(int argc, char** argv) {
  // The arguments are positional: the first is taken as the store binary whatever it says, so
  // --quick is recognised only after a path.
  const char* bin = argc > 1 ? argv[1] : "build/bin/sarivo-demo-store";
  const bool quick = argc > 2 && std::string(argv[2]) == "--quick";
  const std::vector<int> client_counts = quick ? std::vector<int>{1, 4} : std::vector<int>{1, 16, 200};
  // These are totals per round, shared out among the clients in run: 2000 searches over 16 clients
  // make 125 each, 400 sales over 200 clients make 2 each.
  const int searches = quick ? 8 : 2000, sales = quick ? 4 : 400;
  // The constructor returns only after the child has announced its port and keys, so info and port
  // are filled from here on. Its destructor stops the child, so the threads below must be joined
  // first.
  demo::ChildStore store(bin);
  auto& info = store.info;
  const int port = store.port;
  // Each call builds a separate client that connects on its first request. Load threads take one
  // each, so every thread measures its own keep-alive connection.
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
  // Search rows carry no fee or admin; product-detail adds both, and the sale needs them for its
  // total.
  Json detail = Json::parse(
      client()->Get(("/go-api/pos/product-detail?product_id=" + item["id"].dump()).c_str(), auth)->body)["item"];
  // With a fee of 500 and an admin of 1000, price is 50000 + 500 + 1000 = 51500.
  long long fee = detail["fee"], admin = detail["admin"], amount = 50000, price = amount + fee + admin;

  // Slow clients: each opens a TLS record and sends it a byte every three
  // seconds, so the store keeps waiting on it for the whole run.
  std::atomic<bool> running{true};
  // These threads use running and port by reference, so they have to end before main returns.
  std::vector<std::thread> slow;
  for (int i = 0; i < 16; ++i) {
    slow.emplace_back([&] {
      int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(static_cast<uint16_t>(port));
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return;
      // The last two bytes announce a record of 0x4000 = 16384 bytes. At one byte every three
      // seconds it would take over 13 hours to complete, far longer than the run.
      const unsigned char header[] = {0x16, 0x03, 0x01, 0x40, 0x00};
      // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would
      // end the whole benchmark.
      send(fd, header, sizeof header, MSG_NOSIGNAL);
      while (running) {
        // Thirty naps of 100 ms make the three seconds, and checking running between them lets the
        // final join finish quickly.
        for (int tick = 0; tick < 30 && running; ++tick) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (running) send(fd, "\x01", 1, MSG_NOSIGNAL);
      }
      close(fd);
    });
  }

  auto run = [&](const char* name, int clients, int total_requests, auto request) {
    std::atomic<int> failures{0};
    // Each thread appends only to its own inner vector and the outer one is never resized, so no
    // lock is needed.
    std::vector<std::vector<double>> latencies(clients);
    // Every client sends at least one request, and a remainder of the division is dropped, so the
    // printed count comes from the collected latencies.
    int per_client = std::max(1, total_requests / clients);
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < clients; ++t) {
      // t is copied because the loop changes it while threads start; the references hold because
      // run joins the pool before returning.
      pool.emplace_back([&, t] {
        auto c = client();
        c->set_read_timeout(30, 0);
        for (int i = 0; i < per_client; ++i) {
          // The first request of each client also includes connecting and the TLS handshake.
          // Failed requests are timed too.
          auto began = std::chrono::steady_clock::now();
          if (!request(*c, t, i)) ++failures;
          latencies[t].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
        }
      });
    }
    for (auto& th : pool) th.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<double> all;
    for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    // The index counts from zero: 2000 samples give 1980, while 8 samples give 7, the slowest one.
    double p99 = all.empty() ? 0 : all[std::min(all.size() - 1, all.size() * 99 / 100)];
    std::printf("  %-15s %4d clients %7.0f requests/s  p99 %7.1f ms  (%zu requests, %d failed)\n", name, clients,
                all.size() / seconds, p99, all.size(), failures.load());
  };
  std::printf("demo store over loopback HTTPS, keep-alive clients in a second process, 16 slow clients beside\n");
  for (int clients : client_counts) {
    run("product search", clients, searches, [&](httplib::SSLClient& c, int, int i) {
      auto r = c.Get(
          ("/go-api/pos/products?term=" + std::string(i % 2 ? "Beras" : "8991000000") + "&catg=0&limit=10&warehouse_id=1")
              .c_str(),
          auth);
      return r && r->status == 200;
    });
  }
  for (int clients : client_counts) {
    run("sale submit", clients, sales, [&](httplib::SSLClient& c, int t, int i) {
      // The amount travels as a quantity at unit price 1, so quantity times price plus fee and
      // admin equals the subtotal.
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
      // Client count, thread and request number make each key unique, such as bench-16-3-7.
      // Without the count, later rounds would repeat keys of earlier ones.
      httplib::Headers h{{"Authorization", "Bearer " + access},
                         {"Idempotency-Key", "bench-" + std::to_string(clients) + "-" + std::to_string(t) + "-" +
                                                 std::to_string(i)}};
      auto r = c.Post("/go-api/pos/sales", h, body, "application/x-www-form-urlencoded");
      return r && r->status == 200;
    });
  }
  // The slow clients stay connected through both measurements and are released only now.
  running = false;
  for (auto& th : slow) th.join();
  return 0;
}
