/*
 * Collects a request body piece by piece and gives up once it outgrows its size limit or its
 * deadline. The content type picks the limit and the form of reading, and both forms charge their
 * pieces to one shared budget. The flags set there decide the refusal afterwards, and fields are
 * parsed only from a body that arrived whole.
 */
#include "body_reader.h"

namespace demo {

bool is_multipart(const std::string& content_type) { return content_type.rfind("multipart/form-data", 0) == 0; }

BodyRefusal read_body_within(const std::string& content_type, const httplib::ContentReader& read,
                             const ServerLimits& limits, httplib::Request& out) {
  const bool multipart = is_multipart(content_type);
  const std::size_t limit = multipart ? limits.multipart_bytes : limits.form_bytes;
  const auto deadline = std::chrono::steady_clock::now() + limits.body_deadline;
  std::size_t total = 0;
  bool too_big = false, too_slow = false;
  auto budget = [&](std::size_t n) {
    total += n;
    if (total > limit) too_big = true;
    if (std::chrono::steady_clock::now() > deadline) too_slow = true;
    return !too_big && !too_slow;
  };
  bool ok;
  if (multipart) {
    httplib::MultipartFormData* current = nullptr;
    ok = read(
        [&](const httplib::MultipartFormData& part) {
          // Parts sharing a name are all kept, and the pointer stays valid while further parts are
          // added.
          current = &out.files.emplace(part.name, part)->second;
          return budget(part.name.size() + part.filename.size());
        },
        [&](const char* data, size_t length) {
          if (!budget(length) || current == nullptr) return false;
          current->content.append(data, length);
          return true;
        });
  } else {
    ok = read([&](const char* data, size_t length) {
      if (!budget(length)) return false;
      out.body.append(data, length);
      return true;
    });
  }
  // The flags come before ok, since a refused piece also makes read fail and would otherwise be
  // reported as 400.
  if (too_big) return {413, "Isi permintaan terlalu besar."};
  if (too_slow) return {408, "Isi permintaan terlambat dikirim."};
  if (!ok) return {400, "Isi permintaan tidak lengkap."};
  if (content_type.rfind("application/x-www-form-urlencoded", 0) == 0) {
    httplib::detail::parse_query_text(out.body, out.params);
  }
  return {};
}

}  // namespace demo
