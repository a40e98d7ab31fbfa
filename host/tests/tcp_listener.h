/*
 * Stands in for a network device in tests: it accepts loopback connections on a background thread
 * and stores what each one sent. The constructor binds, listens and starts `serve()`, which reads
 * one connection to its end before taking the next. Finished byte strings go into `jobs_` under
 * `mutex_`, and `job()` waits there for the one it wants. A connection counts as a job only once
 * the client has closed its sending side.
 */
#pragma once
// A listener on a loopback TCP port that collects the bytes of each connection.

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "test_sockets.h"

namespace sarivo::testing {

class TcpListener {
 public:
  // Port 0 lets the system choose a free port, which `port()` then reports.
  explicit TcpListener(int port = 0) {
    fd_ = open_tcp_socket();
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 16) != 0) {
      close_socket(fd_);
      throw std::runtime_error("cannot listen on port " + std::to_string(port));
    }
    // Reads the bound address back, since with port 0 the real number is known only after `bind`.
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last: the thread uses the socket, the lock and `jobs_`, which must all be ready by
    // then.
    thread_ = std::thread([this] { serve(); });
  }
  ~TcpListener() {
    // The socket is shut down and closed before the join, because `serve()` leaves its loop only
    // when `accept` fails.
    shutdown(fd_, kShutBoth);
    close_socket(fd_);
    thread_.join();
  }
  int port() const { return port_; }

  // Waits for the n-th completed connection's bytes.
  std::string job(std::size_t n = 0) {
    std::unique_lock lock(mutex_);
    // `n` counts from zero. After 15 seconds the placeholder makes the caller's comparison fail
    // instead of hanging the test.
    if (!cv_.wait_for(lock, std::chrono::seconds(15), [&] { return jobs_.size() > n; })) return "<no job>";
    return jobs_[n];
  }
  std::size_t jobs() {
    std::lock_guard lock(mutex_);
    return jobs_.size();
  }

 private:
  void serve() {
    for (;;) {
      socket_t c = accept(fd_, nullptr, nullptr);
      if (c == kNoSocket) return;
      std::string bytes;
      char buffer[65536];
      long n;
      while ((n = recv_some(c, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
      close_socket(c);
      {
        // The lock covers only the append, so `job()` and `jobs()` are not held up while a client
        // is still sending.
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(bytes));
      }
      cv_.notify_all();
    }
  }

  socket_t fd_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> jobs_;
};

}  // namespace sarivo::testing
