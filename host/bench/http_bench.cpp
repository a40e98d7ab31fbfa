// HTTP command figures against a local HTTPS server:
//  - api_request of a 1 KB JSON answer through sarivo-pos-cmd vs the same
//    request by curl (whole processes, median of runs);
//  - 50 overlapping fetch_image calls in one process vs one call;
//  - N sequential api_request calls in one process against the demo store
//    (connections kept by the host: the first call, then each after it) vs
//    the same N by curl over one kept connection and over a fresh connection
//    each, directly and behind a proxy that adds 40 ms of round trip.
// bench-http CMD [STORE] [--quick]: --quick runs everything once, tiny.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstring>
#include <future>
#include <iostream>
#include <tuple>

#include "bridge/dispatch.h"
#include "commands/commands.h"
#include "child_store.h"
#include "https_peer.h"
#include "services/http_client.h"
#include "services/sql_service.h"
#include "services/worker_pool.h"

using namespace sarivo;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double median_of(int runs, const std::function<void()>& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    f();
    t.push_back(ms_since(start));
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

void shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::cerr << "failed: " << command << "\n";
    std::exit(1);
  }
}

int listen_loopback(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(fd, 64);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

// A TCP forwarder that holds every chunk for `one_way` in each direction:
// a network with 2 × one_way of round trip. Lives until the process ends.
class DelayProxy {
 public:
  DelayProxy(int upstream, std::chrono::milliseconds one_way) : upstream_(upstream), one_way_(one_way) {
    fd_ = listen_loopback(port_);
    std::thread([this] { accept_loop(); }).detach();
  }
  int port() const { return port_; }

 private:
  struct Queue {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::pair<Clock::time_point, std::string>> chunks;  // empty chunk: end
  };

  void accept_loop() {
    for (;;) {
      int client = accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(static_cast<uint16_t>(upstream_));
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
      int one = 1;  // the delay is the proxy's alone, not Nagle's
      setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      pump(client, server);
      pump(server, client);
    }
  }

  void pump(int from, int to) {
    auto q = std::make_shared<Queue>();
    std::thread([q, from, this] {
      char buffer[65536];
      ssize_t n;
      do {
        n = read(from, buffer, sizeof buffer);
        std::lock_guard lock(q->mutex);
        q->chunks.emplace_back(Clock::now() + one_way_, n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "");
        q->cv.notify_one();
      } while (n > 0);
    }).detach();
    std::thread([q, to] {
      for (;;) {
        std::unique_lock lock(q->mutex);
        q->cv.wait(lock, [&] { return !q->chunks.empty(); });
        auto [due, bytes] = std::move(q->chunks.front());
        q->chunks.pop_front();
        lock.unlock();
        std::this_thread::sleep_until(due);
        if (bytes.empty()) {
          shutdown(to, SHUT_WR);
          return;
        }
        send(to, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      }
    }).detach();
  }

  int upstream_;
  std::chrono::milliseconds one_way_;
  int fd_;
  int port_ = 0;
};

size_t keep_body(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// N sequential GETs through one curl handle: its connection is kept between
// them, or each gets a fresh one. No cookie engine, as in the host.
double curl_calls(const std::string& url, const std::string& token, const std::string& ca, int n, bool fresh) {
  CURL* h = curl_easy_init();
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, fresh ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, fresh ? 1L : 0L);
  std::string body;
  curl_slist* headers = curl_slist_append(nullptr, ("Authorization: Bearer " + token).c_str());
  headers = curl_slist_append(headers, "Accept: application/json");
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_CAINFO, ca.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, keep_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  auto start = Clock::now();
  for (int i = 0; i < n; ++i) {
    body.clear();
    if (curl_easy_perform(h) != CURLE_OK || body.empty()) std::exit(1);
  }
  double total = ms_since(start);
  curl_slist_free_all(headers);
  curl_easy_cleanup(h);
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--quick") {
      quick = true;
    } else {
      args.emplace_back(argv[i]);
    }
  }
  std::string cmd = !args.empty() ? args[0] : "build/bin/sarivo-pos-cmd";
  auto ca = tlsgen::make_ca("Bench CA");
  std::string ca_file = "/tmp/sarivo-bench-ca.pem";
  testing::HttpsPeer::write(ca_file, ca.cert_pem);
  setenv("SARIVO_EXTRA_CA_CERTS", ca_file.c_str(), 1);
  testing::HttpsPeer peer(ca);
  std::string json(1024, ' ');
  json.replace(0, 14, "{\"success\":true");
  json[1022] = '}';
  peer.server().Get(
      "/json", [&](const httplib::Request&, httplib::Response& res) { res.set_content(json, "application/json"); });
  peer.start();
  // Thumbnails from a peer with a deep accept queue and a thread per
  // connection, so that the peer is not what limits the overlap.
  std::string thumb(20 * 1024, 't');
  testing::RawTlsPeer thumbs(ca,
                             "HTTP/1.1 200 OK\r\nContent-Type: image/webp\r\nContent-Length: " +
                                 std::to_string(thumb.size()) + "\r\nConnection: close\r\n\r\n" + thumb,
                             std::chrono::milliseconds(20));

  const int runs = quick ? 1 : 21;
  std::string request = "'{\"request\":{\"url\":\"" + peer.url("/json") + "\",\"method\":\"GET\",\"headers\":{}}}'";
  double via_cmd = median_of(runs, [&] { shell(cmd + " api_request " + request + " > /dev/null"); });
  double via_curl =
      median_of(runs, [&] { shell("curl -s --cacert " + ca_file + " " + peer.url("/json") + " > /dev/null"); });
  std::printf("api_request, 1 KB JSON answer, whole process (median of %d)\n", runs);
  std::printf("  sarivo-pos-cmd %7.2f ms   curl %7.2f ms   ratio %.2f\n", via_cmd, via_curl, via_cmd / via_curl);

  CommandTable table = build_command_table();
  SqlService sql("/tmp", false);
  HostContext ctx{sql};
  WorkerPool pool(16);  // as in the window host
  auto fetch_many = [&](int n) {
    std::vector<std::future<bool>> done;
    for (int i = 0; i < n; ++i) {
      auto p = std::make_shared<std::promise<bool>>();
      done.push_back(p->get_future());
      dispatch(
          table.prepare("fetch_image", {{"url", thumbs.url("/thumb")}}, true).value(), ctx, &pool, nullptr,
          [](std::function<void()> f) { f(); }, [p](const CommandResult& r) { p->set_value(r.ok()); });
    }
    for (auto& f : done) {
      if (!f.get()) std::exit(1);
    }
  };
  double one = median_of(runs, [&] { fetch_many(1); });
  const int many = quick ? 3 : 50;
  double fifty = median_of(quick ? 1 : 5, [&] { fetch_many(many); });
  std::printf("fetch_image, 20 KB thumbnail, server think time 20 ms, in one process (worker pool)\n");
  std::printf("  1 call %7.2f ms   %d overlapping %7.2f ms   (%.1fx one call for %dx the work)\n", one, many, fifty,
              fifty / one, many);

  // Sequential calls of one cashier: the host's kept connections vs curl's.
  if (args.size() > 1) {
    demo::ChildStore store(args[1].c_str());
    setenv("SARIVO_EXTRA_CA_CERTS", store.info["ca"].c_str(), 1);
    auto login = run_command(
        table.prepare(
            "api_request",
            {{"request",
              {{"url", "https://localhost:" + std::to_string(store.port) + "/go-api/auth/login"},
               {"method", "POST"},
               {"headers", {{"Content-Type", "application/x-www-form-urlencoded"}}},
               {"body", "username=" + store.info["user"] + "&password=" + store.info["password"] +
                            "&app_secret=" + store.info["app-secret"] + "&device_id=bench"}}}},
            true).value(),
        ctx);
    if (!login.ok()) std::exit(1);
    std::string token = Json::parse(login.value()["body"].get<std::string>())["data"]["access_token"];
    const auto one_way = std::chrono::milliseconds(20);
    DelayProxy proxy(store.port, one_way);
    const int n = quick ? 3 : 20;
    std::printf("api_request x %d sequential, product search at the demo store: the host (connections kept) vs curl\n", n);
    for (auto [label, port, rtt] :
         {std::tuple{"direct     ", store.port, 0.0}, std::tuple{"40 ms proxy", proxy.port(), 2.0 * one_way.count()}}) {
      std::string url = "https://localhost:" + std::to_string(port) + "/go-api/pos/products?term=kopi&catg=0&limit=10";
      Json request = {{"request",
                       {{"url", url},
                        {"method", "GET"},
                        {"headers", {{"Authorization", "Bearer " + token}, {"Accept", "application/json"}}}}}};
      auto call = [&] {
        if (!run_command(table.prepare("api_request", request, true).value(), ctx).ok()) std::exit(1);
      };
      set_http_pool_limits({});  // the first call opens its connection
      auto start = Clock::now();
      call();
      double first = ms_since(start);
      start = Clock::now();
      for (int i = 1; i < n; ++i) call();
      double after = ms_since(start) / (n - 1);
      double kept = curl_calls(url, token, store.info["ca"], n, false) / n;
      double fresh = curl_calls(url, token, store.info["ca"], n, true) / n;
      std::printf("  %s host: first %6.1f ms, each after %6.1f ms", label, first, after);
      if (rtt > 0) std::printf(" (%.2f round trips)", after / rtt);
      std::printf("   curl: kept %6.1f ms, fresh each %6.1f ms per call\n", kept, fresh);
    }
    std::printf("  (the proxy answers TCP's handshake itself: on a real network each new connection pays one more "
                "round trip)\n");
  }
  std::remove(ca_file.c_str());
  return 0;
}
