#include "platform/tcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace sarivo::platform {

namespace {

Failure system_failure(int error) { return Failure{std::strerror(error)}; }

// Waits until the socket takes bytes again, at most `ms`; returns errno or 0.
int wait_writable(int fd, std::chrono::milliseconds ms) {
  pollfd p{fd, POLLOUT, 0};
  int ready;
  do {
    // poll treats a negative timeout as endless, so a limit already past, say -5 ms, becomes 0 and
    // only checks the socket once.
    ready = poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, ms.count())));
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) return ETIMEDOUT;
  return ready < 0 ? errno : 0;
}

}  // namespace

LoopbackConnection::LoopbackConnection(LoopbackConnection&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

LoopbackConnection& LoopbackConnection::operator=(LoopbackConnection&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

LoopbackConnection::~LoopbackConnection() {
  if (fd_ >= 0) close(fd_);
}

Result<LoopbackConnection> LoopbackConnection::open(int port, std::chrono::milliseconds timeout) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  LoopbackConnection c(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (c.fd_ < 0) return system_failure(errno);
  if (connect(c.fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) return system_failure(errno);
    if (int error = wait_writable(c.fd_, timeout)) return system_failure(error);
    int error = 0;
    socklen_t len = sizeof error;
    // A refused connect also makes the socket writable, so the real outcome has to be read from
    // SO_ERROR.
    getsockopt(c.fd_, SOL_SOCKET, SO_ERROR, &error, &len);
    if (error != 0) return system_failure(error);
  }
  return c;
}

Result<void> LoopbackConnection::send_all(std::string_view bytes, std::chrono::milliseconds silence,
                                          std::chrono::steady_clock::time_point deadline) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into EPIPE; otherwise SIGPIPE would by default
    // end the process.
    ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n >= 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return system_failure(errno);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The shorter limit wins: with 300 ms left and a silence of 1000 ms this waits 300 ms. The
    // silence limit starts afresh at each wait.
    if (int error = wait_writable(fd_, std::min(left, silence))) return system_failure(error);
  }
  return {};
}

}  // namespace sarivo::platform
