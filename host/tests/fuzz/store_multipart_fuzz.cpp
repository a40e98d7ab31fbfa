// libFuzzer target: the demo store's reading of a multipart body, driven by
// the parts and chunks a parser hands it (in any order, of any size), under
// small limits; then the form fields read back as the handlers read them.
// Input: a sequence of events: 0 = a part's header (name, file name, type,
// each ended by \x01), 1 = a chunk (length byte, bytes), 2 = a malformed body.
#include <cstdint>
#include <string>

#include "store.h"

namespace {

const demo::ServerLimits kLimits{4096, 8192, std::chrono::seconds(600), 1};

struct Events {
  std::string_view rest;
  bool more() const { return !rest.empty(); }
  std::uint8_t byte() {
    std::uint8_t b = rest.empty() ? 0 : static_cast<std::uint8_t>(rest[0]);
    if (!rest.empty()) rest.remove_prefix(1);
    return b;
  }
  std::string field() {
    auto end = rest.find('\x01');
    std::string out(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return out;
  }
  std::string_view bytes(std::size_t n) {
    std::string_view out = rest.substr(0, n);
    rest.remove_prefix(out.size());
    return out;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Events events{std::string_view(reinterpret_cast<const char*>(data), size)};
  // What a correct reader keeps: each part with the chunks after its header.
  std::multimap<std::string, std::string> expected;
  std::size_t fed = 0;
  bool fed_data_before_header = false;

  httplib::ContentReader reader([](httplib::ContentReceiver) { return false; },
                                [&](httplib::MultipartContentHeader header, httplib::ContentReceiver receive) {
                                  std::multimap<std::string, std::string>::iterator current = expected.end();
                                  while (events.more()) {
                                    switch (events.byte() % 3) {
                                      case 0: {
                                        httplib::MultipartFormData part;
                                        part.name = events.field();
                                        part.filename = events.field();
                                        part.content_type = events.field();
                                        fed += part.name.size() + part.filename.size();
                                        current = expected.emplace(part.name, "");
                                        if (!header(part)) return false;
                                        break;
                                      }
                                      case 1: {
                                        std::string_view chunk = events.bytes(events.byte());
                                        fed += chunk.size();
                                        if (current == expected.end())
                                          fed_data_before_header = true;
                                        else
                                          current->second.append(chunk);
                                        if (!receive(chunk.data(), chunk.size())) return false;
                                        break;
                                      }
                                      default:
                                        return false;
                                    }
                                  }
                                  return true;
                                });
  httplib::Request out;
  demo::BodyRefusal refusal = demo::read_body_within("multipart/form-data; boundary=x", reader, kLimits, out);
  if (fed > kLimits.multipart_bytes) {
    if (refusal.status != 413) __builtin_trap();
    return 0;
  }
  if (refusal.status != 0) {
    if (refusal.status != 400) __builtin_trap();
    return 0;
  }
  if (fed_data_before_header || out.files.size() != expected.size()) __builtin_trap();
  auto want = expected.begin();
  for (auto got = out.files.begin(); got != out.files.end(); ++got, ++want) {
    if (got->first != want->first || got->second.content != want->second) __builtin_trap();
    (void)demo::param(out, got->first);
    (void)demo::has_param(out, got->first);
  }
  return 0;
}
