/*
 * Gives the tests one set of names for sockets, polling, the process id and environment variables
 * on both platforms. Each branch defines the same functions and aliases, so a change to one
 * signature has to be made in the other too. On Windows, opening a socket also starts Winsock
 * first; POSIX needs no such step.
 */
#pragma once
// The few socket and process calls the test peers use, on POSIX and Winsock.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <process.h>

#include <cstdlib>
#include <string>

namespace sarivo::testing {
using socket_t = SOCKET;
// SOCKET is an unsigned type, so callers compare with this constant and do not test for a negative
// number.
inline constexpr socket_t kNoSocket = INVALID_SOCKET;
inline constexpr int kShutBoth = SD_BOTH;
inline bool sockets_ready() {
  // A function-local static is initialised once, even when threads race here, so Winsock is
  // started a single time per process.
  static const bool ready = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}
inline socket_t open_tcp_socket() {
  sockets_ready();
  return socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
}
inline void close_socket(socket_t s) { closesocket(s); }
inline int poll_sockets(WSAPOLLFD* p, unsigned long n, int timeout_ms) { return WSAPoll(p, n, timeout_ms); }
// Winsock takes the length as an int. As in the POSIX version, 0 means the peer closed and a
// negative result is an error.
inline long recv_some(socket_t s, char* buffer, std::size_t n) { return recv(s, buffer, static_cast<int>(n), 0); }
inline int process_id() { return _getpid(); }
inline void set_env(const char* name, const std::string& value) { _putenv_s(name, value.c_str()); }
// The Windows runtime removes a variable when it is given an empty value.
inline void unset_env(const char* name) { _putenv_s(name, ""); }
using pollfd_t = WSAPOLLFD;
}  // namespace sarivo::testing
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace sarivo::testing {
using socket_t = int;
inline constexpr socket_t kNoSocket = -1;
inline constexpr int kShutBoth = SHUT_RDWR;
// Close-on-exec keeps the socket out of programs the tests start; an inherited copy would hold the
// port open.
inline socket_t open_tcp_socket() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
inline void close_socket(socket_t s) { close(s); }
inline int poll_sockets(pollfd* p, nfds_t n, int timeout_ms) { return poll(p, n, timeout_ms); }
inline long recv_some(socket_t s, char* buffer, std::size_t n) { return read(s, buffer, n); }
inline int process_id() { return getpid(); }
// The final 1 overwrites an existing value, as `_putenv_s` does.
inline void set_env(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }
inline void unset_env(const char* name) { unsetenv(name); }
using pollfd_t = pollfd;
}  // namespace sarivo::testing
#endif
