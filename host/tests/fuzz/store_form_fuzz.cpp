// libFuzzer target: the demo store's reading of a url-encoded or JSON body
// (arriving in chunks, under small limits) and of the form fields' values
// with its strict amount, id, quantity and text readers.
// Input: byte 0 picks the content type, byte 1 the chunk size; the rest is the body.
#include <cstdint>
#include <string>

#include "store.h"

namespace {

const demo::ServerLimits kLimits{4096, 8192, std::chrono::seconds(600), 1};

// Every reader either gives a value in its range or refuses with a 422.
template <typename F>
void strictly(F read) {
  try {
    read();
  } catch (const demo::ApiFailure& failure) {
    if (failure.status != 422) __builtin_trap();
  }
}

void read_field(const std::string& value) {
  using namespace demo;
  strictly([&] {
    long long n = to_amount(value, "amount");
    if (n < 0 || n > kMaxAmount) __builtin_trap();
  });
  strictly([&] {
    long long n = signed_amount(value, "amount");
    if (n < -kMaxAmount || n > kMaxAmount) __builtin_trap();
  });
  strictly([&] { (void)to_int(value, "count"); });
  strictly([&] {
    if (id_of(Json(value), "id") < 1) __builtin_trap();
  });
  strictly([&] {
    double q = quantity_of(Json(value), "quantity");
    if (!(q > 0 && q <= kMaxQuantity)) __builtin_trap();
  });
  // A JSON list field (sale lines, payments): each member's values read the same way.
  Json list = Json::parse(value, nullptr, false);
  if (!list.is_array()) return;
  for (const Json& item : list) {
    if (!item.is_object()) continue;
    for (auto it = item.begin(); it != item.end(); ++it) {
      const std::string key = it.key();
      const Json& v = it.value();
      strictly([&] {
        long long n = amount_of(v, key);
        if (n < 0 || n > kMaxAmount) __builtin_trap();
      });
      strictly([&] { (void)id_of(v, key); });
      strictly([&] { (void)quantity_of(v, key); });
      strictly([&] { (void)text_of(v, key); });
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static const char* kTypes[] = {"application/x-www-form-urlencoded", "application/json",
                                 "application/x-www-form-urlencoded; charset=UTF-8", "text/plain"};
  std::string type = kTypes[data[0] % 4];
  std::size_t chunk = data[1] % 64 + 1;
  std::string_view body(reinterpret_cast<const char*>(data + 2), size - 2);

  httplib::ContentReader reader(
      [&](httplib::ContentReceiver receive) {
        for (std::size_t at = 0; at < body.size(); at += chunk) {
          std::string_view piece = body.substr(at, chunk);
          if (!receive(piece.data(), piece.size())) return false;
        }
        return true;
      },
      [](httplib::MultipartContentHeader, httplib::ContentReceiver) { return false; });
  httplib::Request out;
  demo::BodyRefusal refusal = demo::read_body_within(type, reader, kLimits, out);
  if (body.size() > kLimits.form_bytes) {
    if (refusal.status != 413) __builtin_trap();
    return 0;
  }
  if (refusal.status != 0 || out.body != body) __builtin_trap();
  for (const auto& [name, value] : out.params) {
    read_field(value);
    // Handlers ask for fields by C-string names, which hold no NUL.
    bool plain_name = name.find('\0') == std::string::npos;
    if (plain_name && out.params.count(name) == 1 && demo::param(out, name) != value) __builtin_trap();
  }
  return 0;
}
