/*
 * Opens a TCP connection to the loopback address and sends bytes over it with bounded waits.
 * Opening makes the socket non-blocking and it stays so, which is why both connecting and sending
 * fall back on the same poll helper when they would block. The connection object owns the socket,
 * -1 means none, and a move empties the source so that one object closes it.
 */
#include "platform/tcp.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/windows/win_text.h"

namespace sarivo::platform {

namespace {

Failure system_failure(int error) { return Failure{win::system_text(static_cast<DWORD>(error))}; }

// WSAStartup runs on the first call only; later calls get the remembered result, a failure
// included.
bool winsock_ready() {
  static const bool ready = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

SOCKET as_socket(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

// Waits until the socket takes bytes again, at most `ms`; returns the error or 0.
int wait_writable(SOCKET s, std::chrono::milliseconds ms) {
  WSAPOLLFD p{s, POLLWRNORM, 0};
  // WSAPoll takes a negative timeout as a wait without end, so a deadline already passed is raised
  // to 0 and polls once.
  int ready = WSAPoll(&p, 1, static_cast<INT>(std::max<std::int64_t>(0, ms.count())));
  if (ready == 0) return WSAETIMEDOUT;
  if (ready < 0) return WSAGetLastError();
  // SO_ERROR holds the cause, such as a refused connect. If it reads 0, WSAECONNRESET is returned
  // instead, since 0 would tell the caller the socket is writable.
  if (p.revents & (POLLERR | POLLHUP)) {
    int error = 0;
    int len = sizeof error;
    getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len);
    return error != 0 ? error : WSAECONNRESET;
  }
  return 0;
}

}  // namespace

LoopbackConnection::LoopbackConnection(LoopbackConnection&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

LoopbackConnection& LoopbackConnection::operator=(LoopbackConnection&& other) noexcept {
  if (this != &other) {
    if (fd_ != -1) closesocket(as_socket(fd_));
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

LoopbackConnection::~LoopbackConnection() {
  if (fd_ != -1) closesocket(as_socket(fd_));
}

Result<LoopbackConnection> LoopbackConnection::open(int port, std::chrono::milliseconds timeout) {
  if (!winsock_ready()) return Failure{"Winsock cannot be started"};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return system_failure(WSAGetLastError());
  // From here `c` owns the socket, so the failure returns below close it.
  LoopbackConnection c(static_cast<Handle>(s));
  u_long nonblocking = 1;
  ioctlsocket(s, FIONBIO, &nonblocking);
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    int error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK) return system_failure(error);
    if (int failed = wait_writable(s, timeout)) return system_failure(failed);
  }
  return c;
}

Result<void> LoopbackConnection::send_all(std::string_view bytes, std::chrono::milliseconds silence,
                                          std::chrono::steady_clock::time_point deadline) {
  SOCKET s = as_socket(fd_);
  while (!bytes.empty()) {
    int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
    int n = send(s, bytes.data(), chunk, 0);
    if (n >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    int error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK) return system_failure(error);
    // The nearer limit wins: with 5000 ms left and a silence of 2000 ms, this waits 2000 ms.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (int failed = wait_writable(s, std::min(left, silence))) return system_failure(failed);
  }
  return {};
}

}  // namespace sarivo::platform
