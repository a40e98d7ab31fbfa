/*
 * Runs loopback TLS servers inside the test process, with certificates signed by a CA the test
 * supplies. One wraps httplib's server and records what reaches it, one sends fixed bytes through
 * OpenSSL directly, and one speaks just enough HTTP/1.1 to keep connections open and count them.
 * Each listens on a port the system picks, puts it into url(), and serves from background threads
 * that use the object itself. The destructors therefore stop the listener and join those threads
 * before any member goes away. Only the httplib one needs a start() call; the others listen from
 * construction.
 */
#pragma once
// A local HTTPS server with a test CA, recording what it receives.

#include <httplib.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "test_sockets.h"
#include "tlsgen.h"

namespace sarivo::testing {

struct Received {
  std::string method;
  std::string path;
  httplib::Headers headers;
  std::string body;
  httplib::MultipartFormDataMap files;
};

// Expected order: construct, add handlers through server(), call start(), then use url(). The
// logger and the listening thread capture `this`, so the object has to stay at one address.
class HttpsPeer {
 public:
  // The peer's certificate is signed by `ca` for `names`.
  HttpsPeer(const tlsgen::KeyAndCert& ca, std::vector<std::string> names = {"localhost", "127.0.0.1"},
            long valid_from = -3600, long valid_to = 86400)
      : folder_(std::filesystem::temp_directory_path() /
                ("sarivo-peer-" + std::to_string(process_id()) + "-" + std::to_string(reinterpret_cast<uintptr_t>(this)))) {
    // The process id in the name separates test processes running side by side, and the object's
    // address separates peers alive together in one process, so none overwrites another's key
    // files.
    std::filesystem::create_directories(folder_);
    auto server = tlsgen::make_server_cert(ca, names, valid_from, valid_to);
    write(folder_ / "cert.pem", server.cert_pem);
    write(folder_ / "key.pem", server.key_pem);
    server_ = std::make_unique<httplib::SSLServer>((folder_ / "cert.pem").string().c_str(),
                                                   (folder_ / "key.pem").string().c_str());
    // Runs on httplib's worker threads, possibly several at once, hence the lock shared with
    // received().
    server_->set_logger([this](const httplib::Request& req, const httplib::Response&) {
      std::lock_guard lock(mutex_);
      received_.push_back({req.method, req.path, req.headers, req.body, req.files});
    });
  }

  ~HttpsPeer() {
    // stop() makes listen_after_bind() return, so the join can finish. The thread is joinable only
    // if start() ran.
    server_->stop();
    if (thread_.joinable()) thread_.join();
    std::filesystem::remove_all(folder_);
  }

  httplib::SSLServer& server() { return *server_; }

  void start() {
    // Binding comes before the thread, so port_ is already set when start() returns and url() is
    // used.
    port_ = server_->bind_to_any_port("127.0.0.1");
    // The loop below waits until the server reports running, because httplib's stop() acts only on
    // a running server; a destructor that came earlier would wait in join() for a listener that
    // was never stopped.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  std::string url(const std::string& path, const std::string& host = "localhost") const {
    return "https://" + host + ":" + std::to_string(port_) + path;
  }

  // Returns a copy made under the lock, so a test can walk it while more requests are being
  // recorded.
  std::vector<Received> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the constructor hands its path to SSLServer.
  static void write(const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<Received> received_;
};

}  // namespace sarivo::testing

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace sarivo::testing {

// Answers every request on a TLS socket with the same raw bytes, for answers
// a well-behaved server library would not produce (no Content-Type at all).
// Each connection gets its own thread, after `think` of delay. An empty
// answer resets the connection instead (RST, as a crashed server's would).
class RawTlsPeer {
 public:
  RawTlsPeer(const tlsgen::KeyAndCert& ca, std::string answer, std::chrono::milliseconds think = {})
      : answer_(std::move(answer)), think_(think) {
    auto server = tlsgen::make_server_cert(ca, {"localhost", "127.0.0.1"});
    ctx_ = SSL_CTX_new(TLS_server_method());
    // The memory BIO reads the PEM text in place, so `server` has to stay alive until the parsing
    // below is done.
    BIO* cb = BIO_new_mem_buf(server.cert_pem.data(), static_cast<int>(server.cert_pem.size()));
    X509* cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
    BIO* kb = BIO_new_mem_buf(server.key_pem.data(), static_cast<int>(server.key_pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
    SSL_CTX_use_certificate(ctx_, cert);
    SSL_CTX_use_PrivateKey(ctx_, key);
    // The context holds its own references to the certificate and key, so the local ones can go.
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(cb);
    BIO_free(kb);
    fd_ = open_tcp_socket();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still 0, which asks the system for a free port; getsockname() then reads back
    // the one chosen.
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    listen(fd_, 256);
    thread_ = std::thread([this] { serve(); });
  }
  // Closing the listener makes accept() fail, which ends serve(). Only after that join is
  // connections_ final, so its threads are joined second, and ctx_ is freed last because they
  // create their SSL objects from it.
  ~RawTlsPeer() {
    shutdown(fd_, kShutBoth);
    close_socket(fd_);
    thread_.join();
    for (auto& t : connections_) t.join();
    SSL_CTX_free(ctx_);
  }
  std::string url(const std::string& path) const { return "https://localhost:" + std::to_string(port_) + path; }

 private:
  void serve() {
    for (;;) {
      socket_t client = accept(fd_, nullptr, nullptr);
      if (client == kNoSocket) return;
      // Finished threads stay here too, until the destructor joins them. No lock is needed, as
      // only this thread touches the vector before the destructor has joined it.
      connections_.emplace_back([this, client] { answer(client); });
    }
  }

  // Handles one request per connection. Reading stops at the blank line that ends the head, so a
  // body is not waited for. A read that fails early only leaves the loop; the reply step still
  // runs.
  void answer(socket_t client) {
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, static_cast<int>(client));
    if (SSL_accept(ssl) == 1) {
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      std::this_thread::sleep_for(think_);
      if (answer_.empty()) {
        // Lingering with a zero timeout makes the close below discard unsent data and send RST
        // instead of FIN. SSL_shutdown() is not called on this branch, so no TLS close message
        // precedes the reset.
        linger abort{1, 0};
        setsockopt(client, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
      } else {
        SSL_write(ssl, answer_.data(), static_cast<int>(answer_.size()));
        SSL_shutdown(ssl);
      }
    }
    // SSL_set_fd() does not pass on ownership, so SSL_free() leaves the descriptor open and it is
    // closed separately.
    SSL_free(ssl);
    close_socket(client);
  }

  std::string answer_;
  std::chrono::milliseconds think_;
  std::vector<std::thread> connections_;
  SSL_CTX* ctx_;
  socket_t fd_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace sarivo::testing

#include <atomic>
#include <map>

namespace sarivo::testing {

// An HTTP/1.1 server over TLS that keeps connections open and counts what
// the client does with them: connections accepted, requests received (with
// the connection each came on), connections the client closed. Every request
// is answered "ok METHOD PATH" after `think`. It can close connections idle
// for `idle_close`, and with `die_on_reuse` a connection's second request is
// read whole and counted, then the connection is closed without an answer: a
// server that gave up on the connection just as the request came in.
class KeptConnectionPeer {
 public:
  struct Options {
    std::chrono::milliseconds think{0};
    std::chrono::milliseconds idle_close{0};  // 0: never
    bool die_on_reuse = false;
    // Answers to this path wait until this many of them are held at once (10 s
    // at most), so a burst needs a connection each however late its threads start.
    std::string gather_path;
    // 0 turns gathering off. With 3, the first two requests to gather_path wait and the third
    // releases them all.
    int gather = 0;
  };
  struct Request {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    // Counted from 1 in order of acceptance, so requests with equal numbers shared a connection.
    int connection = 0;
  };

  KeptConnectionPeer(const tlsgen::KeyAndCert& ca, Options options) : options_(options) {
    auto server = tlsgen::make_server_cert(ca, {"localhost", "127.0.0.1"});
    ctx_ = SSL_CTX_new(TLS_server_method());
    BIO* cb = BIO_new_mem_buf(server.cert_pem.data(), static_cast<int>(server.cert_pem.size()));
    X509* cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
    BIO* kb = BIO_new_mem_buf(server.key_pem.data(), static_cast<int>(server.key_pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
    SSL_CTX_use_certificate(ctx_, cert);
    SSL_CTX_use_PrivateKey(ctx_, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(cb);
    BIO_free(kb);
    fd_ = open_tcp_socket();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    listen(fd_, 64);
    thread_ = std::thread([this] { serve(); });
  }

  ~KeptConnectionPeer() {
    // Set before anything is shut down, so that connections ended by the destructor are not
    // counted as closed by the client.
    stopping_ = true;
    {
      // A waiter that has just seen stopping_ as false holds the mutex until it is really asleep.
      // Taking the mutex here keeps the notification from falling between its test and its sleep.
      std::lock_guard lock(mutex_);
      gathered_changed_.notify_all();
    }
    shutdown(fd_, kShutBoth);
    close_socket(fd_);
    thread_.join();
    {
      // serve() has been joined, so clients_ can only shrink now. The lock is dropped before the
      // joins below, since converse() needs it to remove its socket.
      std::lock_guard lock(mutex_);
      for (socket_t c : clients_) shutdown(c, kShutBoth);
    }
    for (auto& t : connections_) t.join();
    SSL_CTX_free(ctx_);
  }

  std::string url(const std::string& path, const std::string& host = "localhost") const {
    return "https://" + host + ":" + std::to_string(port_) + path;
  }
  int accepted() const { return accepted_; }
  int closed_by_client() const { return closed_by_client_; }
  // Connections neither side has closed yet.
  int open() const { return accepted_ - closed_by_client_ - closed_by_server_; }
  std::vector<Request> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    for (;;) {
      socket_t client = accept(fd_, nullptr, nullptr);
      if (client == kNoSocket) return;
      // Counted before the TLS handshake, so connections whose handshake fails are included.
      int index = ++accepted_;
      std::lock_guard lock(mutex_);
      clients_.push_back(client);
      connections_.emplace_back([this, client, index] { converse(client, index); });
    }
  }

  // Serves one connection on its own thread. `in` collects decrypted bytes, and each pass either
  // takes one complete request off its front or waits and reads more. Requests sent back to back
  // are thus answered in order from what is already buffered.
  void converse(socket_t client, int index) {
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, static_cast<int>(client));
    bool by_server = false;
    if (SSL_accept(ssl) == 1) {
      std::string in;
      int served = 0;
      for (;;) {
        auto head_end = in.find("\r\n\r\n");
        Request r;
        std::size_t length = 0;
        if (head_end != std::string::npos) {
          r = parse_head(in.substr(0, head_end), index);
          if (auto it = r.headers.find("content-length"); it != r.headers.end()) length = std::stoul(it->second);
        }
        // A 60-byte head with Content-Length 5 is complete at 60 + 4 + 5 = 69 bytes. With fewer,
        // the pass goes on to read, and the head is parsed again next time. Without the header,
        // length is 0 and the blank line completes the request.
        if (head_end != std::string::npos && in.size() >= head_end + 4 + length) {
          r.body = in.substr(head_end + 4, length);
          in.erase(0, head_end + 4 + length);
          {
            // Recorded before the answer goes out, so a client that has its answer will find the
            // request in requests().
            std::lock_guard lock(mutex_);
            requests_.push_back(r);
          }
          if (options_.die_on_reuse && served > 0) {
            by_server = true;
            break;
          }
          if (options_.gather > 0 && r.path == options_.gather_path) {
            // wait_for() releases the mutex while it waits, so other connections can arrive here.
            // gathered_ never goes down: once the number is reached, later requests pass straight
            // through.
            std::unique_lock lock(mutex_);
            ++gathered_;
            gathered_changed_.notify_all();
            gathered_changed_.wait_for(lock, std::chrono::seconds(10),
                                       [&] { return gathered_ >= options_.gather || stopping_; });
          }
          std::this_thread::sleep_for(options_.think);
          std::string text = "ok " + r.method + " " + r.path;
          // HEAD gets the same Content-Length but no text; on a kept connection the client would
          // take the text for the start of the next response.
          std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                               std::to_string(text.size()) + "\r\n\r\n" + (r.method == "HEAD" ? "" : text);
          SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
          ++served;
          continue;
        }
        // Bytes OpenSSL has already decrypted no longer show on the socket, so polling while some
        // are pending could wait for data that is already here.
        if (SSL_pending(ssl) == 0) {
          // The idle limit applies only while `in` is empty: a half-received request is not
          // idleness.
          Wait w = wait_readable(client, options_.idle_close.count() > 0 && in.empty());
          if (w == Wait::stopped) break;
          if (w == Wait::idle) {
            by_server = true;
            break;
          }
        }
        char buffer[16384];
        int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0) break;
        in.append(buffer, static_cast<std::size_t>(n));
      }
    }
    // An end without by_server counts as the client's, a failed handshake or read included, unless
    // the peer is stopping.
    if (by_server) {
      SSL_shutdown(ssl);
      ++closed_by_server_;
    } else if (!stopping_) {
      ++closed_by_client_;
    }
    SSL_free(ssl);
    {
      // Erasing and closing are one step under the lock. Otherwise the system could reuse the
      // descriptor number while clients_ still listed it, and the destructor would shut down the
      // wrong socket.
      std::lock_guard lock(mutex_);
      std::erase(clients_, client);
      close_socket(client);
    }
  }

  enum class Wait { readable, idle, stopped };
  // Waits in short slices: the destructor's shutdown wakes a blocked poll on
  // Linux but not under Winsock (Wine), where a connection the client keeps
  // would hold the peer until the client's own idle limit.
  Wait wait_readable(socket_t client, bool idle_limit) {
    // The limit runs from the start of this wait and is checked only between slices, so an idle
    // close can come up to a slice late.
    auto idle_end = std::chrono::steady_clock::now() + options_.idle_close;
    for (;;) {
      pollfd_t p{client, POLLIN, 0};
      if (poll_sockets(&p, 1, 20) != 0) return Wait::readable;  // or an error, which the read reports
      if (stopping_) return Wait::stopped;
      if (idle_limit && std::chrono::steady_clock::now() >= idle_end) return Wait::idle;
    }
  }

  // Takes the head without its closing blank line. Header lines with no colon are skipped, and a
  // repeated name keeps its last value.
  static Request parse_head(const std::string& head, int connection) {
    Request r;
    r.connection = connection;
    std::size_t eol = head.find("\r\n");
    std::string line = head.substr(0, eol);
    // In "POST /a HTTP/1.1" the spaces are at 4 and 7, so the path starts at 5 and has 7 - 4 - 1 =
    // 2 characters.
    std::size_t sp1 = line.find(' '), sp2 = line.find(' ', sp1 + 1);
    r.method = line.substr(0, sp1);
    r.path = line.substr(sp1 + 1, sp2 - sp1 - 1);
    while (eol != std::string::npos) {
      // `eol` is the line break before the current header. The last header has none after it, so
      // it runs to the end of the head and npos ends the loop.
      std::size_t next = head.find("\r\n", eol + 2);
      std::string h = head.substr(eol + 2, next == std::string::npos ? std::string::npos : next - eol - 2);
      if (auto colon = h.find(':'); colon != std::string::npos) {
        std::string name = h.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::size_t v = h.find_first_not_of(' ', colon + 1);
        r.headers[name] = v == std::string::npos ? "" : h.substr(v);
      }
      eol = next;
    }
    return r;
  }

  Options options_;
  SSL_CTX* ctx_;
  socket_t fd_;
  int port_ = 0;
  std::thread thread_;
  // Guards clients_, requests_, gathered_ and, while serve() runs, connections_. The counters and
  // stopping_ are atomic and are read without it.
  std::mutex mutex_;
  std::vector<socket_t> clients_;
  std::vector<std::thread> connections_;
  std::vector<Request> requests_;
  std::condition_variable gathered_changed_;
  int gathered_ = 0;
  std::atomic<int> accepted_{0};
  std::atomic<int> closed_by_client_{0};
  std::atomic<int> closed_by_server_{0};
  std::atomic<bool> stopping_{false};
};

}  // namespace sarivo::testing
