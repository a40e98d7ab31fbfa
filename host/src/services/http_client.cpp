#include "services/http_client.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/trust.h"

namespace sarivo {

namespace {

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
// call itself. Each rebuild is a new generation: kept connections and TLS
// sessions were verified against the old roots and are not used again.
class TrustStore {
 public:
  static TrustStore& instance() {
    static TrustStore* store = new TrustStore();  // lives as long as the process
    return *store;
  }

  // Reads the extra roots again; returns the generation in force.
  unsigned refresh() {
    const char* env = std::getenv("SARIVO_EXTRA_CA_CERTS");
    std::string extra = env != nullptr && *env != '\0' ? read_text(env) : std::string();
    std::lock_guard lock(mutex_);
    if (store_ == nullptr || extra != extra_) {
      if (store_ != nullptr) X509_STORE_free(store_);
      store_ = build(extra);
      extra_ = std::move(extra);
      ++generation_;
    }
    return generation_;
  }

  // A new reference to the roots of the latest refresh.
  X509_STORE* get() {
    std::lock_guard lock(mutex_);
    if (store_ == nullptr) store_ = build(extra_);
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
    platform::add_system_roots(store);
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
  unsigned generation_ = 0;
};

CURLcode use_trust_store(CURL*, void* ssl_ctx, void*) {
  SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(ssl_ctx), TrustStore::instance().get());  // takes our reference
  return CURLE_OK;
}

// ---- kept connections --------------------------------------------------------
//
// Each call borrows an easy handle; a handle keeps at most one connection, so
// handing it back parks that connection for the next call to the same origin.
// TLS sessions and resolved names are shared by all handles (curl's share
// interface, locked per kind of data). curl's own shared connection cache is
// not used: in this curl it is unsafe across concurrent threads.

using Clock = std::chrono::steady_clock;

// curl itself never reuses a connection idle longer than the pool keeps it.
constexpr long kIdleSeconds = 60;

class Share {
 public:
  Share() : share_(curl_share_init()) {
    if (share_ == nullptr) return;
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  }
  ~Share() {
    if (share_ != nullptr) curl_share_cleanup(share_);
  }
  Share(const Share&) = delete;
  Share& operator=(const Share&) = delete;
  CURLSH* get() const { return share_; }

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Share*>(user)->locks_[slot(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) { static_cast<Share*>(user)->locks_[slot(data)].unlock(); }
  static std::size_t slot(curl_lock_data data) {
    auto i = static_cast<std::size_t>(data);
    return i < kSlots ? i : 0;
  }
  static constexpr std::size_t kSlots = CURL_LOCK_DATA_LAST;
  CURLSH* share_;
  std::mutex locks_[kSlots];
};

// An easy handle with the share it was made with. The handle goes first
// (curl refuses to free a share still in use).
class PooledHandle {
 public:
  PooledHandle(std::shared_ptr<Share> share, unsigned generation)
      : share_(std::move(share)), generation_(generation), handle_(curl_easy_init()) {
    if (handle_ != nullptr && share_->get() != nullptr) curl_easy_setopt(handle_, CURLOPT_SHARE, share_->get());
  }
  ~PooledHandle() {
    if (handle_ != nullptr) curl_easy_cleanup(handle_);
  }
  PooledHandle(const PooledHandle&) = delete;
  PooledHandle& operator=(const PooledHandle&) = delete;
  CURL* get() const { return handle_; }
  unsigned generation() const { return generation_; }

 private:
  std::shared_ptr<Share> share_;
  unsigned generation_;
  CURL* handle_;
};

class ConnectionPool {
 public:
  static ConnectionPool& instance() {
    static ConnectionPool* pool = new ConnectionPool();  // its reaper runs until the process ends
    return *pool;
  }

  // A handle for `origin`: one with a kept connection there when `reuse`
  // allows and one is parked, else a new one.
  std::unique_ptr<PooledHandle> take(const std::string& origin, bool reuse, unsigned generation) {
    std::vector<Idle> dropped;
    std::lock_guard lock(mutex_);
    if (generation != generation_ || share_ == nullptr) {
      dropped = std::move(idle_);
      idle_.clear();
      share_ = std::make_shared<Share>();
      generation_ = generation;
    }
    if (reuse) {
      for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
        if (it->origin != origin) continue;
        std::unique_ptr<PooledHandle> handle = std::move(it->handle);
        idle_.erase(std::next(it).base());
        return handle;
      }
    }
    return std::make_unique<PooledHandle>(share_, generation_);
  }

  // Parks a handle whose last exchange ended with `origin` answering in full.
  void give_back(std::unique_ptr<PooledHandle> handle, const std::string& origin) {
    std::vector<Idle> dropped;  // closed outside the lock
    {
      std::lock_guard lock(mutex_);
      if (handle->generation() != generation_ || limits_.idle_per_origin == 0 || limits_.idle_total == 0) {
        return;
      }
      idle_.push_back({origin, Clock::now(), std::move(handle)});
      std::size_t same = 0;
      for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
        if (it->origin == origin && ++same > limits_.idle_per_origin) {
          dropped.push_back(std::move(*it));
          it->handle.reset();
        }
      }
      std::erase_if(idle_, [](const Idle& i) { return i.handle == nullptr; });
      while (idle_.size() > limits_.idle_total) {
        dropped.push_back(std::move(idle_.front()));
        idle_.erase(idle_.begin());
      }
      if (!reaper_) {
        reaper_ = true;
        std::thread([this] { reap(); }).detach();
      }
    }
    wake_.notify_all();
  }

  void set_limits(const HttpPoolLimits& limits) {
    std::vector<Idle> dropped;
    {
      std::lock_guard lock(mutex_);
      limits_ = limits;
      dropped = std::move(idle_);
      idle_.clear();
    }
    wake_.notify_all();
  }

  std::size_t idle_count() {
    std::lock_guard lock(mutex_);
    return idle_.size();
  }

 private:
  struct Idle {
    std::string origin;
    Clock::time_point since;
    std::unique_ptr<PooledHandle> handle;
  };

  // Closes what has been idle longer than the limit, as it falls due.
  [[noreturn]] void reap() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (idle_.empty()) {
        wake_.wait(lock);
        continue;
      }
      auto oldest = std::min_element(idle_.begin(), idle_.end(),
                                     [](const Idle& a, const Idle& b) { return a.since < b.since; });
      Clock::time_point due = oldest->since + limits_.idle_time;
      if (Clock::now() < due) {
        wake_.wait_until(lock, due);
        continue;
      }
      std::vector<Idle> dropped;
      for (Idle& i : idle_) {
        if (i.since + limits_.idle_time <= Clock::now()) dropped.push_back(std::move(i));
      }
      std::erase_if(idle_, [](const Idle& i) { return i.handle == nullptr; });
      lock.unlock();
      dropped.clear();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Idle> idle_;  // oldest first
  std::shared_ptr<Share> share_;
  unsigned generation_ = 0;
  HttpPoolLimits limits_;
  bool reaper_ = false;
};

// What a failed transfer was, for the reader's decisions; `status` is the
// final answer's, 0 when none came.
FailureKind kind_of(CURLcode rc, long status) {
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
      return FailureKind::Timeout;
    case CURLE_URL_MALFORMAT:
    case CURLE_BAD_FUNCTION_ARGUMENT:
      return FailureKind::Refused;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return FailureKind::Connect;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
      return FailureKind::Tls;
    case CURLE_OUT_OF_MEMORY:
    case CURLE_FAILED_INIT:
      return FailureKind::Failed;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:  // an answer that is not HTTP, or a redirect to a scheme not allowed
      return FailureKind::Unreadable;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      // The connection broke: before the answer's head nothing came back;
      // after it, the answer could not be read whole.
      return status != 0 ? FailureKind::Unreadable : FailureKind::Connect;
    default:
      return status != 0 ? FailureKind::Unreadable : FailureKind::Failed;
  }
}

bool is_redirect_code(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Collects one answer. Redirects are followed by http_exchange itself, so a
// redirect's own body is thrown away and never counts as the body's start.
struct Sink {
  std::string body;
  std::size_t max;
  const HttpRequest* request;
  CURL* handle;
  bool too_large = false;
  bool started = false;
  std::size_t discarded = 0;  // bytes of redirects' bodies
  long status = 0;            // of the latest answer's status line
  bool has_location = false;
  std::optional<std::string> content_type;

  bool redirecting() const { return is_redirect_code(status) && has_location; }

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
  if (sink->redirecting()) {
    // Thrown away, but no way around the size limit either.
    sink->discarded += n;
    if (sink->discarded > sink->max) {
      sink->too_large = true;
      return 0;
    }
    return n;
  }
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
    // A new answer (after a 1xx): "HTTP/1.1 200 OK" or "HTTP/2 200".
    sink->content_type.reset();
    sink->has_location = false;
    auto space = line.find(' ');
    sink->status = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
    return n;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  std::string_view name = line.substr(0, colon);
  if (iequals(name, "location")) sink->has_location = true;
  if (!iequals(name, "content-type")) return n;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() &&
         (value.back() == '\r' || value.back() == '\n' || value.back() == ' ' || value.back() == '\t')) {
    value.remove_suffix(1);
  }
  if (!sink->content_type) sink->content_type = std::string(value);
  return n;
}

// scheme, host and port of an absolute address ("" when unreadable).
std::string origin_of(const std::string& url) {
  CURLU* u = curl_url();
  std::string origin;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
      char* value = nullptr;
      if (curl_url_get(u, part, &value, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        origin += value;
        curl_free(value);
      }
      origin += '|';
    }
  }
  curl_url_cleanup(u);
  return origin;
}

// One hop of an exchange: what is sent to which address.
struct Hop {
  std::string url;
  std::string method;
  bool with_body = true;
  std::vector<std::pair<std::string, std::string>> headers;
};

// What browsers do on a redirect: 303 turns everything but HEAD into a GET,
// 301/302 turn a POST into a GET; any other case keeps method and body. The
// headers that describe a dropped body go with it, and credentials never
// follow to another origin.
void follow(Hop& hop, long status, std::string next) {
  bool to_get = (status == 303 && hop.method != "HEAD") || ((status == 301 || status == 302) && hop.method == "POST");
  if (to_get) {
    hop.method = "GET";
    hop.with_body = false;
    std::erase_if(hop.headers, [](const auto& h) { return iequals(h.first, "content-type"); });
  }
  if (origin_of(next) != origin_of(hop.url)) {
    // The store's token also travels as X-Authorization: it stays home too.
    std::erase_if(hop.headers, [](const auto& h) {
      return iequals(h.first, "authorization") || iequals(h.first, "x-authorization") ||
             iequals(h.first, "proxy-authorization") || iequals(h.first, "cookie");
    });
  }
  hop.url = std::move(next);
}

// Whether a hop may go over a kept connection, where curl would repeat it
// unasked if the connection turned out dead: only when repeating is harmless.
bool may_reuse(const Hop& hop, const HttpRequest& request) {
  bool sends_body = hop.with_body && (request.body || request.multipart_form);
  bool safe = !sends_body && (hop.method == "GET" || hop.method == "HEAD" || hop.method == "OPTIONS");
  return safe || request.repeatable || std::any_of(hop.headers.begin(), hop.headers.end(), [](const auto& h) {
           return iequals(h.first, "idempotency-key") && !h.second.empty();
         });
}

// Where a hop's connection is kept: per origin, background work apart.
std::string pool_key(const std::string& url, const HttpRequest& request) {
  return request.background ? origin_of(url) + " background" : origin_of(url);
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
  // RFC 9110 field-value: visible ASCII, obs-text, space and tab.
  return std::all_of(s.begin(), s.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b == '\t' || (b >= 0x20 && b != 0x7F);
  });
}

HttpOutcome http_exchange(const HttpRequest& request) {
  global_init();
  HttpOutcome out;
  for (const auto& [name, value] : request.headers) {
    if (!is_http_token(name) || !is_header_value(value)) {
      out.failure = Failure{"invalid HTTP header " + std::string(is_http_token(name) ? name : "name"), FailureKind::Refused};
      return out;
    }
  }
  // curl takes the address as a C string: a NUL would cut it silently.
  if (request.url.find('\0') != std::string::npos) {
    out.failure = Failure{"URL contains a NUL byte", FailureKind::Refused};
    return out;
  }
  unsigned trust = TrustStore::instance().refresh();
  Hop hop{request.url, request.method, true, request.headers};
  std::unique_ptr<PooledHandle> handle =
      ConnectionPool::instance().take(pool_key(request.url, request), may_reuse(hop, request), trust);
  if (handle->get() == nullptr) {
    out.failure = Failure{"cannot create an HTTP client"};
    return out;
  }
  CURL* h = handle->get();
  // A kept handle forgets everything of its last call but its connection.
  curl_easy_reset(h);

  char error_buffer[CURL_ERROR_SIZE] = {};
  Sink sink{{}, request.max_body, &request, h};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(h, CURLOPT_MAXCONNECTS, 1L);
  curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, static_cast<long>(kIdleSeconds));
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // Roots come from use_trust_store alone; curl loads no bundle of its own.
  curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, use_trust_store);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  if (request.stall_timeout.count() > 0) {
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall_timeout.count()));
  }
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &sink);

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
  }

  const auto started = std::chrono::steady_clock::now();
  for (int redirects = 0;; ++redirects) {
    // A body-carrying method without a body still says so ("Content-Length: 0").
    std::optional<std::string_view> body;
    if (hop.with_body && request.body) {
      body = *request.body;
    } else if (hop.with_body && (hop.method == "POST" || hop.method == "PUT" || hop.method == "PATCH")) {
      body = std::string_view();
    }
    bool multipart = hop.with_body && mime != nullptr;

    bool has_accept = false, has_content_type = false, has_expect = false;
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    auto add = [&headers](const std::string& line) {
      // Appending keeps the head, except for the first line.
      if (curl_slist* head = curl_slist_append(headers.get(), line.c_str()); head != nullptr && head != headers.get()) {
        headers.reset(head);
      }
    };
    for (const auto& [name, value] : hop.headers) {
      has_accept |= iequals(name, "accept");
      has_content_type |= iequals(name, "content-type");
      has_expect |= iequals(name, "expect");
      // "Name;" is curl's way to send a header with an empty value.
      add(value.empty() ? name + ";" : name + ": " + value);
    }
    if (!has_accept) add("Accept: */*");
    // curl would add these on its own; the server gets only what was asked for.
    if (!has_expect) add("Expect:");
    if (!has_content_type && body && !multipart) add("Content-Type:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_URL, hop.url.c_str());

    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);  // clears what the previous hop sent
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
    if (multipart) {
      curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
      if (hop.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    } else if (body) {
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->empty() ? "" : body->data());
      if (hop.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    } else if (hop.method == "HEAD") {
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (hop.method != "GET") {
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    }

    // The overall limit spans every hop.
    long timeout_ms = 0;
    if (request.total_timeout.count() > 0) {
      auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
      timeout_ms = static_cast<long>(std::max<std::int64_t>(1, (request.total_timeout - spent).count()));
    }
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, may_reuse(hop, request) ? 0L : 1L);

    error_buffer[0] = '\0';
    sink.status = 0;
    sink.has_location = false;
    sink.content_type.reset();
    CURLcode rc = curl_easy_perform(h);
    char* next = nullptr;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next);
    if (sink.redirecting() && sink.too_large) {
      out.failure = Failure{"a redirect's body is larger than the answer may be", FailureKind::TooLarge};
      return out;
    }
    if (rc == CURLE_OK && sink.redirecting()) {
      if (next == nullptr) {
        out.failure = Failure{"invalid redirect address", FailureKind::Unreadable};
        return out;
      }
      if (redirects == 10) {
        out.failure = Failure{"Maximum (10) redirects followed", FailureKind::Unreadable};
        return out;
      }
      follow(hop, sink.status, next);
      continue;
    }
    // A failure during a redirect happened before any final answer.
    long status = sink.redirecting() ? 0 : sink.status;
    if (rc == CURLE_OK) sink.start();  // an empty body still starts
    out.status = status;
    out.content_type = std::move(sink.content_type);
    if (rc == CURLE_WRITE_ERROR && sink.too_large) {
      out.failure = Failure{"the answer is larger than " + std::to_string(request.max_body) + " bytes",
                            FailureKind::TooLarge};
    } else if (rc != CURLE_OK) {
      FailureKind kind = kind_of(rc, status);
      // An address curl cannot take, reached by a redirect, came from an answer: the request itself went out.
      if (kind == FailureKind::Refused && redirects > 0) kind = FailureKind::Unreadable;
      out.failure = Failure{error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(rc), kind};
    }
    out.body = std::move(sink.body);
    if (rc == CURLE_OK) ConnectionPool::instance().give_back(std::move(handle), pool_key(hop.url, request));
    return out;
  }
}

void set_http_pool_limits(const HttpPoolLimits& limits) { ConnectionPool::instance().set_limits(limits); }

std::size_t http_idle_connections() { return ConnectionPool::instance().idle_count(); }

}  // namespace sarivo
