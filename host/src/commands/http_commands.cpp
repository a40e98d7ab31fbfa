#include <algorithm>

#include "bridge/host_context.h"
#include "commands/commands.h"
#include "services/base64.h"
#include "services/http_client.h"
#include "services/text.h"

namespace sarivo {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kThumbnailLimit = 2'097'152;
constexpr std::size_t kProofLimit = 10'485'760;
// Downloads that progress have no overall limit; one that receives nothing
// this long is given up, so a silent server cannot hold a worker for good.
constexpr std::chrono::seconds kImageSilence{30};

struct Image {
  std::string url;
  static auto fields() { return std::tuple{field("url", &Image::url)}; }
};

struct ProtectedImage {
  std::string url;
  std::string token;
  static auto fields() {
    return std::tuple{field("url", &ProtectedImage::url), field("token", &ProtectedImage::token)};
  }
};

HttpRequest image_request(const std::string& url, std::size_t limit) {
  HttpRequest req;
  req.url = url;
  req.max_body = limit;
  req.connect_timeout = kImageSilence;
  req.stall_timeout = kImageSilence;
  return req;
}

bool is_https(const std::string& url) { return url.size() >= 8 && url.rfind("https://", 0) == 0; }

// ---- request records -------------------------------------------------------
// Their shapes are checked by the table before a command runs.

struct ApiRequest {
  std::string url;
  std::string method;
  StringMap headers;
  std::optional<std::string> body;  // absent or null: no body
  std::optional<bool> repeatable;   // the page's word that sending it twice changes nothing
  static auto fields() {
    return std::tuple{field("url", &ApiRequest::url), field("method", &ApiRequest::method),
                      field("headers", &ApiRequest::headers), field("body", &ApiRequest::body),
                      field("repeatable", &ApiRequest::repeatable)};
  }
};

struct MultipartFile {
  std::string part_name;
  std::string name;
  std::string mime;
  std::string data_base64;
  static auto fields() {
    return std::tuple{field("field", &MultipartFile::part_name), field("name", &MultipartFile::name),
                      field("mime", &MultipartFile::mime), field("dataBase64", &MultipartFile::data_base64)};
  }
};

struct MultipartRequest {
  std::string url;
  StringMap headers;
  StringMap form_fields;
  std::vector<MultipartFile> files;
  static auto fields() {
    return std::tuple{field("url", &MultipartRequest::url), field("headers", &MultipartRequest::headers),
                      field("fields", &MultipartRequest::form_fields), field("files", &MultipartRequest::files)};
  }
};

// type "/" subtype, each an HTTP token, then optional "; name=value"
// parameters whose value is a token or a quoted string.
bool is_mime_type(std::string_view s) {
  auto trim = [](std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return v;
  };
  size_t i = s.find(';');
  std::string_view essence = trim(s.substr(0, i));
  auto slash = essence.find('/');
  if (slash == std::string_view::npos || !is_http_token(essence.substr(0, slash)) ||
      !is_http_token(essence.substr(slash + 1))) {
    return false;
  }
  while (i != std::string_view::npos) {
    size_t eq = s.find('=', i + 1);
    if (eq == std::string_view::npos || !is_http_token(trim(s.substr(i + 1, eq - i - 1)))) return false;
    if (eq + 1 < s.size() && s[eq + 1] == '"') {
      size_t close = s.find('"', eq + 2);
      if (close == std::string_view::npos || !is_header_value(s.substr(eq + 2, close - eq - 2))) return false;
      i = s.find(';', close);
      if (!trim(s.substr(close + 1, i == std::string_view::npos ? i : i - close - 1)).empty()) return false;
    } else {
      i = s.find(';', eq);
      if (!is_http_token(trim(s.substr(eq + 1, i == std::string_view::npos ? i : i - eq - 1)))) return false;
    }
  }
  return true;
}

Json api_response(const HttpOutcome& r) { return {{"status", r.status}, {"body", utf8_lossy(r.body)}}; }

// The content type of an image answer: the header unchanged when it is
// visible ASCII and tabs, else the command's default.
std::string image_content_type(const HttpOutcome& r, const char* fallback) {
  if (!r.content_type) return fallback;
  const std::string& v = *r.content_type;
  bool visible = std::all_of(v.begin(), v.end(), [](char c) { return c == '\t' || (c >= 32 && c <= 126); });
  return visible ? v : fallback;
}

// How a command reads its exchange; every HTTP command reads it the same way.
struct Reading {
  std::string send_prefix;  // before the client's text of a failure before any answer
  std::string too_large;    // the text of a body over the limit
  // The command's judgement of the answer's head (status, content type); none: every answer is taken.
  std::optional<Failure> (*head)(const HttpOutcome&) = nullptr;
};

// In this order: a failure before any answer (the command's prefix and the
// client's text), the command's judgement of the head, a failure reading the
// body (the client's text alone; a body over the limit the command's own
// text). Each keeps the exchange's kind.
Result<HttpOutcome> read_outcome(HttpOutcome outcome, const Reading& reading) {
  if (outcome.failure && !outcome.answered()) {
    return Failure{reading.send_prefix + outcome.failure->text, outcome.failure->kind};
  }
  if (reading.head != nullptr) {
    if (auto refused = reading.head(outcome)) return *refused;
  }
  if (outcome.failure) {
    if (outcome.failure->kind == FailureKind::TooLarge) return Failure{reading.too_large, FailureKind::TooLarge};
    return *outcome.failure;
  }
  return outcome;
}

// The exchange of both request commands: every status is an answer.
CommandResult api_exchange(HttpRequest& req, std::chrono::seconds total, const std::string& prefix) {
  req.connect_timeout = 10s;
  req.total_timeout = total;
  auto read = read_outcome(http_exchange(req), {prefix, "response body larger than 64 MiB"});
  if (!read) return read.failure();
  return CommandResult::success(api_response(read.value()));
}

struct ApiCall {
  ApiRequest request;
  static auto fields() { return std::tuple{field("request", &ApiCall::request)}; }
};

struct MultipartCall {
  MultipartRequest request;
  static auto fields() { return std::tuple{field("request", &MultipartCall::request)}; }
};

// ---- commands --------------------------------------------------------------

CommandResult api_request(const ApiCall& call, HostContext&) {
  const ApiRequest& r = call.request;
  HttpRequest req;
  req.url = r.url;
  if (!is_https(req.url)) return CommandResult::failure("URL API harus menggunakan HTTPS.", FailureKind::Refused);
  req.method = r.method;
  if (!is_http_token(req.method)) return CommandResult::failure("invalid HTTP method", FailureKind::Refused);
  req.headers = r.headers;
  req.body = r.body;
  req.repeatable = r.repeatable.value_or(false);
  return api_exchange(req, 30s, "Koneksi API gagal: ");
}

CommandResult api_multipart_request(const MultipartCall& call, HostContext&) {
  const MultipartRequest& r = call.request;
  HttpRequest req;
  req.url = r.url;
  if (!is_https(req.url)) return CommandResult::failure("URL API harus menggunakan HTTPS.", FailureKind::Refused);
  req.method = "POST";
  req.multipart_form = true;
  for (const auto& [name, value] : r.form_fields) req.multipart.push_back({name, value, std::nullopt, std::nullopt});
  // Every file is decoded before anything is sent: one bad file sends nothing.
  for (const MultipartFile& f : r.files) {
    auto bytes = base64_decode_strict(f.data_base64);
    if (!bytes) {
      return CommandResult::failure("Bukti pembayaran " + f.name + " tidak valid", FailureKind::Refused);
    }
    if (!is_mime_type(f.mime)) return CommandResult::failure("invalid MIME type: " + f.mime, FailureKind::Refused);
    req.multipart.push_back({f.part_name, std::move(*bytes), f.name, f.mime});
  }
  req.headers = r.headers;
  return api_exchange(req, 60s, "Upload pembayaran gagal: ");
}

std::optional<Failure> image_head(const HttpOutcome& r) {
  if (r.status >= 200 && r.status <= 299) return std::nullopt;
  return Failure{"Gambar HTTP " + std::to_string(r.status), FailureKind::Status};
}

std::optional<Failure> proof_head(const HttpOutcome& r) {
  if (r.status < 200 || r.status > 299) {
    return Failure{"Bukti pembayaran HTTP " + std::to_string(r.status), FailureKind::Status};
  }
  if (image_content_type(r, "image/jpeg").rfind("image/", 0) != 0) {
    return Failure{"Berkas bukti bukan gambar.", FailureKind::Unreadable};
  }
  return std::nullopt;
}

CommandResult fetch_image(const Image& a, HostContext&) {
  HttpRequest req = image_request(a.url, kThumbnailLimit);
  req.background = true;  // catalog pictures, downloaded behind the cashier's back
  if (!is_https(req.url)) return CommandResult::failure("URL gambar tidak valid.", FailureKind::Refused);
  auto read = read_outcome(http_exchange(req), {"Gagal mengambil gambar: ", "Thumbnail terlalu besar.", image_head});
  if (!read) return read.failure();
  const HttpOutcome& res = read.value();
  return CommandResult::success("data:" + image_content_type(res, "image/webp") + ";base64," + base64_encode(res.body));
}

CommandResult fetch_protected_image(const ProtectedImage& a, HostContext&) {
  HttpRequest req = image_request(a.url, kProofLimit);
  if (!is_https(req.url)) return CommandResult::failure("URL bukti pembayaran tidak valid.", FailureKind::Refused);
  const std::string& token = a.token;
  if (is_blank(token)) return CommandResult::failure("Sesi login tidak tersedia.", FailureKind::Refused);
  req.headers = {{"Authorization", "Bearer " + token}, {"X-Authorization", "Bearer " + token}};
  auto read = read_outcome(http_exchange(req), {"Gagal mengambil bukti pembayaran: ",
                                                "Bukti pembayaran terlalu besar (maksimal 10 MB).", proof_head});
  if (!read) return read.failure();
  const HttpOutcome& res = read.value();
  return CommandResult::success("data:" + image_content_type(res, "image/jpeg") + ";base64," + base64_encode(res.body));
}

}  // namespace

void add_http_commands(CommandTable& table) {
  table.add(command<ApiCall>("api_request", Exec::Worker, api_request));
  table.add(command<MultipartCall>("api_multipart_request", Exec::Worker, api_multipart_request));
  table.add(command<Image>("fetch_image", Exec::Worker, fetch_image));
  table.add(command<ProtectedImage>("fetch_protected_image", Exec::Worker, fetch_protected_image));
}

}  // namespace sarivo
