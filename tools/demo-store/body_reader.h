#pragma once
// The store's own reading of request bodies: counted against its limits and
// its deadline as they arrive, then url-encoded fields parsed. The server
// and the fuzz target share it.

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace demo {

// Limits of the HTTP side, chosen for a store people lean on.
struct ServerLimits {
  std::size_t form_bytes = 16u << 20;       // url-encoded and JSON bodies
  std::size_t multipart_bytes = 64u << 20;  // proof pictures travel here
  std::chrono::seconds body_deadline{60};   // a whole body, however slowly it trickles
  std::size_t workers = 512;                // one per connection: keep-alive and slow clients hold one each
};

bool is_multipart(const std::string& content_type);

// Why a body was not taken: the status and text of the refusal; status 0
// when it was read whole.
struct BodyRefusal {
  int status = 0;
  std::string message;
};

// Reads the body through `read` into `out`: the raw body (and, for a
// url-encoded one, its fields), or the multipart parts as files.
BodyRefusal read_body_within(const std::string& content_type, const httplib::ContentReader& read,
                             const ServerLimits& limits, httplib::Request& out);

}  // namespace demo
