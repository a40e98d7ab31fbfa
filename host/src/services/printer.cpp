#include "services/printer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/spooler.h"
#include "services/text.h"

namespace sarivo {

namespace {

constexpr std::chrono::milliseconds kConnectTimeout{3000};

struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) close(fd);
  }
};

std::string system_text(int error) { return std::strerror(error); }

// Waits until the socket takes bytes again, at most `ms`; returns errno or 0.
int wait_writable(int fd, std::chrono::milliseconds ms) {
  pollfd p{fd, POLLOUT, 0};
  int ready;
  do {
    ready = poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, ms.count())));
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) return ETIMEDOUT;
  return ready < 0 ? errno : 0;
}

// Connects to 127.0.0.1:9100 within the time limit; returns errno or 0.
int connect_emulator(Socket& s) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(9100);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  s.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s.fd < 0) return errno;
  if (connect(s.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) return errno;
    if (int error = wait_writable(s.fd, kConnectTimeout)) return error;
    int error = 0;
    socklen_t len = sizeof error;
    getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &len);
    if (error != 0) return error;
  }
  return 0;
}

std::string send_to_emulator(std::string_view bytes, const SendLimits& limits) {
  Socket s;
  if (int error = connect_emulator(s)) return "Emulator ESC/POS belum berjalan: " + system_text(error);
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limits.transfer_time(bytes.size());
  while (!bytes.empty()) {
    ssize_t n = send(s.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n >= 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return "Gagal mengirim ke emulator: " + system_text(errno);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (int error = wait_writable(s.fd, std::min(left, std::chrono::milliseconds(limits.silence)))) {
      return "Gagal mengirim ke emulator: " + system_text(error);
    }
  }
  return {};  // closed without reading
}

}  // namespace

std::chrono::milliseconds SendLimits::transfer_time(std::size_t bytes) const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(base) +
         std::chrono::milliseconds(static_cast<std::int64_t>(bytes) * 2000 / slowest_bytes_per_second);
}

std::vector<std::string> list_printers() {
  std::vector<std::string> names{std::string(kEmulatorPrinter)};
  for (auto& name : platform::spooler_printers()) names.push_back(std::move(name));
  return names;
}

std::string send_to_printer(const std::string& printer, std::string_view bytes, const SendLimits& limits) {
  if (is_blank(printer)) return "Printer belum dipilih.";
  if (printer == kEmulatorPrinter) return send_to_emulator(bytes, limits);
  return platform::spooler_print_raw(printer, bytes);
}

}  // namespace sarivo
