// HTTP command figures against a local HTTPS server:
//  - api_request of a 1 KB JSON answer through sarivo-pos-cmd vs the same
//    request by curl (whole processes, median of runs);
//  - 50 overlapping fetch_image calls in one process vs one call.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <iostream>

#include "bridge/dispatch.h"
#include "commands/commands.h"
#include "https_peer.h"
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

}  // namespace

int main(int argc, char** argv) {
  std::string cmd = argc > 1 ? argv[1] : "build/bin/sarivo-pos-cmd";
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

  const int runs = 21;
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
          std::get<Call>(table.prepare("fetch_image", {{"url", thumbs.url("/thumb")}}, true)), ctx, &pool,
          [](std::function<void()> f) { f(); }, [p](const CommandResult& r) { p->set_value(r.ok()); });
    }
    for (auto& f : done) {
      if (!f.get()) std::exit(1);
    }
  };
  double one = median_of(runs, [&] { fetch_many(1); });
  double fifty = median_of(5, [&] { fetch_many(50); });
  std::printf("fetch_image, 20 KB thumbnail, server think time 20 ms, in one process (worker pool)\n");
  std::printf("  1 call %7.2f ms   50 overlapping %7.2f ms   (%.1fx one call for 50x the work)\n", one, fifty,
              fifty / one);
  std::remove(ca_file.c_str());
  return 0;
}
