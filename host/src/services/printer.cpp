#include "services/printer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/spooler.h"
#include "services/text.h"

namespace sarivo {

namespace {

constexpr int kConnectTimeoutMs = 3000;

struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) close(fd);
  }
};

std::string system_text(int error) { return std::strerror(error); }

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
    pollfd p{s.fd, POLLOUT, 0};
    int ready;
    do {
      ready = poll(&p, 1, kConnectTimeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return ETIMEDOUT;
    if (ready < 0) return errno;
    int error = 0;
    socklen_t len = sizeof error;
    getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &len);
    if (error != 0) return error;
  }
  // Writes may block as long as the printer takes its bytes.
  fcntl(s.fd, F_SETFL, fcntl(s.fd, F_GETFL) & ~O_NONBLOCK);
  return 0;
}

std::string send_to_emulator(std::string_view bytes) {
  Socket s;
  if (int error = connect_emulator(s)) return "Emulator ESC/POS belum berjalan: " + system_text(error);
  while (!bytes.empty()) {
    ssize_t n = send(s.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return "Gagal mengirim ke emulator: " + system_text(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};  // closed without reading
}

}  // namespace

std::vector<std::string> list_printers() {
  std::vector<std::string> names{std::string(kEmulatorPrinter)};
  for (auto& name : platform::spooler_printers()) names.push_back(std::move(name));
  return names;
}

std::string send_to_printer(const std::string& printer, std::string_view bytes) {
  if (is_blank(printer)) return "Printer belum dipilih.";
  if (printer == kEmulatorPrinter) return send_to_emulator(bytes);
  return platform::spooler_print_raw(printer, bytes);
}

}  // namespace sarivo
