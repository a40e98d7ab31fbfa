#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"

namespace sarivo {

struct MultipartPart {
  std::string field;
  std::string data;
  std::optional<std::string> file_name;  // set for file parts
  std::optional<std::string> mime;
};

struct HttpRequest {
  std::string url;
  std::string method = "GET";
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  std::vector<MultipartPart> multipart;  // non-empty: POST multipart/form-data
  bool multipart_form = false;
  std::chrono::milliseconds connect_timeout{0};  // 0: no limit
  std::chrono::milliseconds total_timeout{0};    // 0: no limit
  // Reading stops one byte past this; the outcome then fails as too large.
  std::size_t max_body = 64u << 20;
  // Fails when fewer than 1 byte/s arrive for this long (0: never).
  std::chrono::seconds stall_timeout{0};
  // Progress of the body: on_start once (with the announced length, if any)
  // before the first chunk, then on_chunk per received chunk.
  std::function<void(std::optional<std::uint64_t>)> on_start;
  std::function<void(std::size_t)> on_chunk;
  // Repeating it changes nothing at the server (a read sent as a POST): it
  // may go over a kept connection like a GET.
  bool repeatable = false;
  // Work nobody waits for (pictures): its kept connections are its own, so
  // it never holds the ones a cashier's next call would take.
  bool background = false;
};

// What one exchange gave, read the same way by every caller: the final
// answer's head when one came (status 0: none did), the body as far as it
// was read, and the failure, if any, with its kind. A failure without a
// status came before any answer; with one, while reading the body (a body
// over `max_body` is FailureKind::TooLarge).
struct HttpOutcome {
  long status = 0;
  std::string body;
  std::optional<std::string> content_type;  // raw value of the final answer's header
  // The text is the HTTP client's own description of the failure.
  std::optional<Failure> failure;
  bool answered() const { return status != 0; }
};

// One HTTPS exchange: certificates verified against the system's roots plus
// SARIVO_EXTRA_CA_CERTS, https only (redirects too, at most 10, method and
// body kept as browsers keep them, credentials dropped on a new origin), no
// cookies, no user agent, no compression, "Accept: */*" unless given, HTTP/2
// where the server offers it. `status` is the final answer's; a failure
// before it leaves 0.
//
// Connections and TLS sessions are kept per origin between exchanges (from
// any thread), nothing else: every exchange sets all its options afresh.
// curl sends a request again on a new connection when a kept one dies before
// answering, so only requests that are safe to repeat may use a kept one: GET,
// HEAD and OPTIONS without a body, or any request carrying an Idempotency-Key.
// Everything else goes over a connection of its own.
HttpOutcome http_exchange(const HttpRequest& request);

// Bounds of the kept connections: idle ones per origin and in all, and how
// long one may stay idle before it is closed.
struct HttpPoolLimits {
  // Per origin and lane (a store call's, a picture's). Six: the catalog's
  // pictures come six at a time, and a batch that found fewer kept would
  // open (and then close) connections every time.
  std::size_t idle_per_origin = 6;
  std::size_t idle_total = 16;
  std::chrono::milliseconds idle_time{60'000};
};
// Replaces the limits and closes every idle connection (tests).
void set_http_pool_limits(const HttpPoolLimits& limits);
std::size_t http_idle_connections();

bool is_http_token(std::string_view s);
// RFC 9110 field values only: no control bytes but tab (CR and LF would forge headers).
bool is_header_value(std::string_view s);

}  // namespace sarivo
