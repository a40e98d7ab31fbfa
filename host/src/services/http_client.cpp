#include "services/http_client.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>

namespace sarivo {

namespace {

struct CurlDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDeleter {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The trusted roots: the system's plus those of SARIVO_EXTRA_CA_CERTS. Built
// once per process (again only when the extra file changes) and shared by
// every handle: parsing the system bundle per call would cost more than the
// call itself.
class TrustStore {
 public:
  X509_STORE* get() {
    const char* env = std::getenv("SARIVO_EXTRA_CA_CERTS");
    std::string extra = env != nullptr && *env != '\0' ? read_text(env) : std::string();
    std::lock_guard lock(mutex_);
    if (store_ == nullptr || extra != extra_) {
      if (store_ != nullptr) X509_STORE_free(store_);
      store_ = build(extra);
      extra_ = extra;
    }
    X509_STORE_up_ref(store_);
    return store_;
  }

 private:
  static std::string read_text(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  static X509_STORE* build(const std::string& extra_pem) {
    X509_STORE* store = X509_STORE_new();
    X509_STORE_set_default_paths(store);  // the system's hashed root folder, read on demand
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(extra_pem.data(), static_cast<int>(extra_pem.size())),
                                                  BIO_free);
    while (bio) {
      X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
      if (cert == nullptr) break;
      X509_STORE_add_cert(store, cert);
      X509_free(cert);
    }
    ERR_clear_error();
    return store;
  }

  std::mutex mutex_;
  X509_STORE* store_ = nullptr;
  std::string extra_;
};

CURLcode use_trust_store(CURL*, void* ssl_ctx, void*) {
  static TrustStore roots;
  X509_STORE* store = roots.get();
  SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(ssl_ctx), store);  // takes our reference
  return CURLE_OK;
}

struct Sink {
  std::string body;
  std::size_t max;
  const HttpRequest* request;
  CURL* handle;
  bool too_large = false;
  bool started = false;
  std::optional<std::string> content_type;

  void start() {
    if (started) return;
    started = true;
    if (!request->on_start) return;
    curl_off_t length = -1;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    request->on_start(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length)) : std::nullopt);
  }
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t n = size * count;
  sink->start();
  if (sink->body.size() + n > sink->max) {
    sink->body.append(data, std::min(n, sink->max + 1 - sink->body.size()));
    sink->too_large = true;
    return 0;  // stop the transfer: nothing past the limit is kept
  }
  sink->body.append(data, n);
  if (sink->request->on_chunk) sink->request->on_chunk(n);
  return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t n = size * count;
  std::string_view line(data, n);
  if (line.rfind("HTTP/", 0) == 0) {
    sink->content_type.reset();  // a new answer (after a redirect or 100)
    return n;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos || !iequals(line.substr(0, colon), "content-type")) return n;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() &&
         (value.back() == '\r' || value.back() == '\n' || value.back() == ' ' || value.back() == '\t')) {
    value.remove_suffix(1);
  }
  if (!sink->content_type) sink->content_type = std::string(value);
  return n;
}

}  // namespace

bool is_http_token(std::string_view s) {
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

bool is_header_value(std::string_view s) {
  return std::none_of(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

HttpResponse http_exchange(const HttpRequest& request) {
  global_init();
  HttpResponse out;
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) {
    out.error = "cannot create an HTTP client";
    return out;
  }
  CURL* h = handle.get();

  bool has_accept = false, has_content_type = false, has_expect = false;
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  auto add = [&headers](const std::string& line) {
    // Appending keeps the head, except for the first line.
    if (curl_slist* head = curl_slist_append(headers.get(), line.c_str()); head != nullptr && head != headers.get()) {
      headers.reset(head);
    }
  };
  for (const auto& [name, value] : request.headers) {
    if (!is_http_token(name) || !is_header_value(value)) {
      out.error = "invalid HTTP header " + std::string(is_http_token(name) ? name : "name");
      return out;
    }
    has_accept |= iequals(name, "accept");
    has_content_type |= iequals(name, "content-type");
    has_expect |= iequals(name, "expect");
    // "Name;" is curl's way to send a header with an empty value.
    add(value.empty() ? name + ";" : name + ": " + value);
  }
  if (!has_accept) add("Accept: */*");
  // curl would add these on its own; the server gets only what was asked for.
  if (!has_expect) add("Expect:");
  // A body-carrying method without a body still says so ("Content-Length: 0").
  std::optional<std::string_view> body;
  if (request.body) {
    body = *request.body;
  } else if (request.method == "POST" || request.method == "PUT" || request.method == "PATCH") {
    body = std::string_view();
  }
  if (!has_content_type && body && !request.multipart_form) add("Content-Type:");

  char error_buffer[CURL_ERROR_SIZE] = {};
  Sink sink{{}, request.max_body, &request, h};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // Roots come from use_trust_store alone; curl loads no bundle of its own.
  curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, use_trust_store);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count()));
  if (request.stall_timeout.count() > 0) {
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall_timeout.count()));
  }
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &sink);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

  std::unique_ptr<curl_mime, MimeDeleter> mime;
  if (request.multipart_form) {
    mime.reset(curl_mime_init(h));
    for (const MultipartPart& p : request.multipart) {
      curl_mimepart* part = curl_mime_addpart(mime.get());
      curl_mime_name(part, p.field.c_str());
      curl_mime_data(part, p.data.data(), p.data.size());
      if (p.file_name) curl_mime_filename(part, p.file_name->c_str());
      if (p.mime) curl_mime_type(part, p.mime->c_str());
    }
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
  } else if (body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->empty() ? "" : body->data());
    if (request.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else if (request.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (request.method != "GET") {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  CURLcode rc = curl_easy_perform(h);
  if (rc == CURLE_OK) sink.start();  // an empty body still starts
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &out.status);
  out.content_type = std::move(sink.content_type);
  out.too_large = sink.too_large;
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && sink.too_large)) {
    out.error = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(rc);
    // Failing after the answer's head arrived is a failure to read the body.
    out.read_failed = out.status != 0 && (rc == CURLE_RECV_ERROR || rc == CURLE_PARTIAL_FILE ||
                                          rc == CURLE_OPERATION_TIMEDOUT || rc == CURLE_BAD_CONTENT_ENCODING);
  }
  out.body = std::move(sink.body);
  return out;
}

}  // namespace sarivo
