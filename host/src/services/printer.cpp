/*
 * Lists the selectable printers and delivers raw bytes to the one chosen by name. The emulator's
 * name leads to a loopback TCP connection bounded by SendLimits; other names go to the system
 * spooler, which is not passed those limits.
 */
#include "services/printer.h"

#include "platform/spooler.h"
#include "platform/tcp.h"
#include "services/text.h"

namespace sarivo {

namespace {

constexpr int kEmulatorPort = 9100;
constexpr std::chrono::milliseconds kConnectTimeout{3000};

Result<void> send_to_emulator(std::string_view bytes, const SendLimits& limits) {
  auto connection = platform::LoopbackConnection::open(kEmulatorPort, kConnectTimeout);
  if (!connection) return Failure{"Emulator ESC/POS belum berjalan: " + connection.error()};
  // The deadline is counted from here, so time spent connecting does not shorten the transfer.
  auto sent =
      std::move(connection)
          .value()
          .send_all(bytes, limits.silence, std::chrono::steady_clock::now() + limits.transfer_time(bytes.size()));
  if (!sent) return Failure{"Gagal mengirim ke emulator: " + sent.error()};
  return {};  // closed without reading
}

}  // namespace

std::chrono::milliseconds SendLimits::transfer_time(std::size_t bytes) const {
  // The factor 2000 is twice the time, in milliseconds: with the defaults, 9600 bytes give 20 s
  // plus 10 s of base. The rate must not be zero.
  return std::chrono::duration_cast<std::chrono::milliseconds>(base) +
         std::chrono::milliseconds(static_cast<std::int64_t>(bytes) * 2000 / slowest_bytes_per_second);
}

std::vector<std::string> list_printers() {
  std::vector<std::string> names{std::string(kEmulatorPrinter)};
  for (auto& name : platform::spooler_printers()) names.push_back(std::move(name));
  return names;
}

Result<void> send_to_printer(const std::string& printer, std::string_view bytes, const SendLimits& limits) {
  if (is_blank(printer)) return Failure{"Printer belum dipilih."};
  if (printer == kEmulatorPrinter) return send_to_emulator(bytes, limits);
  return platform::spooler_print_raw(printer, bytes);
}

}  // namespace sarivo
