// The HTTP side of the store: one gate in front of the route table, and
// bodies read by the store itself so that its own limits hold.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <regex>
#include <thread>

#include "store.h"

namespace demo {

namespace {

struct CompiledRoute {
  Route route;
  std::regex pattern;
};

bool carries_body(const httplib::Request& req) {
  std::string length = req.get_header_value("Content-Length");
  if (!length.empty()) return length != "0";
  return req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos;
}

// Answers and then ends the connection: the body the client is still
// sending is never read, and must not be taken for the next request. The
// library closes a connection whose answer's content provider gives up;
// this one gives up only after writing the whole answer.
void refuse(httplib::Response& res, int status, const std::string& message) {
  std::string body = Json{{"success", false}, {"message", message}}.dump();
  res.status = status;
  res.set_header("Connection", "close");
  res.set_content_provider(body.size(), "application/json",
                           [body](size_t offset, size_t length, httplib::DataSink& sink) {
                             sink.write(body.data() + offset, std::min(length, body.size() - offset));
                             return false;
                           });
}

// A refusal: streamed and closing when a body may be on its way, plain otherwise.
void answer(const httplib::Request& req, httplib::Response& res, int status, const std::string& message) {
  if (carries_body(req)) {
    refuse(res, status, message);
  } else {
    send_failure(res, status, message);
  }
}

bool declared_too_big(const httplib::Request& req, const ServerLimits& limits) {
  std::string length = req.get_header_value("Content-Length");
  if (length.empty()) return false;  // chunked: counted while it is read
  errno = 0;
  char* end = nullptr;
  unsigned long long n = std::strtoull(length.c_str(), &end, 10);
  const bool multipart = is_multipart(req.get_header_value("Content-Type"));
  return errno != 0 || *end != '\0' || n > (multipart ? limits.multipart_bytes : limits.form_bytes);
}

// The request as the handlers know it: body, form fields and files filled
// in from what the store read itself.
bool read_body(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read,
               const ServerLimits& limits, httplib::Request& out) {
  BodyRefusal refusal = read_body_within(req.get_header_value("Content-Type"), read, limits, out);
  if (refusal.status != 0) {
    refuse(res, refusal.status, refusal.message);
    return false;
  }
  return true;
}

}  // namespace

void install_routes(httplib::Server& server, Store& store, Routes routes, ServerLimits limits) {
  auto table = std::make_shared<std::vector<CompiledRoute>>();
  for (auto& r : routes.list) table->push_back({r, std::regex(r.pattern)});

  // One thread per connection: an idle keep-alive or a slow client holds
  // its own thread and nobody else's.
  server.new_task_queue = [workers = limits.workers] { return new httplib::ThreadPool(workers); };
  // A counter keeps one connection open all day; an idle one goes after 30 s.
  server.set_keep_alive_max_count(100000);
  server.set_keep_alive_timeout(30);
  // The library's own backstop, in case a route escapes the gate below.
  server.set_payload_max_length(limits.multipart_bytes);

  server.set_pre_routing_handler([&store, table](const httplib::Request& req, httplib::Response& res) {
    using R = httplib::Server::HandlerResponse;
    // The Vite dev server's origin may call us from a plain browser.
    std::string origin = req.get_header_value("Origin");
    if (origin == "http://localhost:5173" || origin == "http://127.0.0.1:5173") {
      res.set_header("Access-Control-Allow-Origin", origin);
      res.set_header(
          "Access-Control-Allow-Headers",
          "Authorization, X-Authorization, Content-Type, Accept, Idempotency-Key, X-App-Secret, X-Device-ID, "
          "Cache-Control, Pragma");
      res.set_header("Access-Control-Allow-Methods", "GET, POST, PATCH, DELETE, OPTIONS");
      if (req.method == "OPTIONS") {
        res.status = 204;
        return R::Handled;
      }
    }

    const CompiledRoute* found = nullptr;
    bool path_known = false;
    for (const auto& r : *table) {
      if (!std::regex_match(req.path, r.pattern)) continue;
      path_known = true;
      if (r.route.method == req.method) {
        found = &r;
        break;
      }
    }
    // The library reads the body of a request no handler reads itself:
    // such requests are refused here, before that.
    if (!found) {
      answer(req, res, path_known ? 405 : 404, "Alamat tidak ditemukan.");
      return R::Handled;
    }
    if (found->route.method == "GET" && carries_body(req)) {
      answer(req, res, 400, "Permintaan ini tidak membawa isi.");
      return R::Handled;
    }

    // Faults for tests stand for a slow or failing store at a known address.
    int delay = 0, status = 0;
    {
      std::lock_guard lock(store.faults.mutex);
      if (auto it = store.faults.delay_ms.find(req.path); it != store.faults.delay_ms.end()) delay = it->second;
      if (auto it = store.faults.status.find(req.path); it != store.faults.status.end()) status = it->second;
    }
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (status > 0) {
      answer(req, res, status, "Gangguan buatan untuk pengujian (" + std::to_string(status) + ").");
      return R::Handled;
    }
    return R::Unhandled;
  });

  for (const auto& r : *table) {
    const Route& route = r.route;
    // Who is asking is settled before a byte of the body is read; then the
    // body, within the limits; then the route.
    auto serve = [&store, route, limits](const httplib::Request& req, httplib::Response& res,
                                         const httplib::ContentReader* read) {
      User user{};
      try {
        if (route.access == Access::User) user = authenticate(store, req);
      } catch (const ApiFailure& failure) {
        return answer(req, res, failure.status, failure.what());
      }
      if (route.access == Access::Admin && req.get_header_value("X-Admin-Token") != store.admin_token) {
        return answer(req, res, 403, "forbidden");
      }
      if (read == nullptr) return route.handler(req, res, user);
      if (declared_too_big(req, limits)) return answer(req, res, 413, "Isi permintaan terlalu besar.");
      httplib::Request full = req;
      if (read_body(req, res, *read, limits, full)) route.handler(full, res, user);
    };
    httplib::Server::Handler plain = [serve](const httplib::Request& req, httplib::Response& res) {
      serve(req, res, nullptr);
    };
    httplib::Server::HandlerWithContentReader with_body =
        [serve](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
          serve(req, res, &read);
        };
    if (route.method == "GET") {
      server.Get(route.pattern, plain);
    } else if (route.method == "POST") {
      server.Post(route.pattern, with_body);
    } else if (route.method == "PATCH") {
      server.Patch(route.pattern, with_body);
    } else if (route.method == "DELETE") {
      // A DELETE without a body is routed to the plain handlers.
      server.Delete(route.pattern, with_body);
      server.Delete(route.pattern, plain);
    }
  }
}

void widen_backlog(int port) {
  // The library listens with a backlog of 5: a burst of connecting tills
  // overflows it and each one dropped waits a second for its SYN to be
  // sent again. Linux lets a listening socket be given a new backlog.
  for (int fd = 0; fd < 1024; ++fd) {
    int listening = 0;
    socklen_t size = sizeof listening;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening == 0) continue;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.ss_family != AF_INET) continue;
    if (ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port) == port) ::listen(fd, SOMAXCONN);
  }
}

}  // namespace demo
