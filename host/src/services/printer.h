#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace sarivo {

// The built-in pseudo-printer: raw ESC/POS to whatever listens on the port.
using namespace std::string_view_literals;

inline constexpr std::string_view kEmulatorPrinter = "ESC/POS Emulator (127.0.0.1:9100)"sv;

// Byte strings with NULs: the sv literals keep their full length.
inline constexpr std::string_view kInitialise = "\x1B\x40"sv;
inline constexpr std::string_view kFeedAndCut = "\x0A\x0A\x0A\x1D\x56\x00"sv;
inline constexpr std::string_view kDrawerPulse = "\x1B\x70\x00\x19\xFA"sv;

// The names the cashier can choose from: the emulator first, then the
// system's printers. Never fails.
std::vector<std::string> list_printers();

// How long a send to a network printer may take. A printer that takes no
// byte for `silence` is given up; the whole transfer may take twice what the
// slowest line a receipt printer is attached by (9600 baud serial behind a
// network bridge: 960 bytes/s) needs, plus `base`. A 30,000-row picture on
// 80 mm paper (2.16 MB) thus gets 75 minutes; 115200 baud needs 3 of them.
struct SendLimits {
  std::chrono::seconds silence{20};
  std::chrono::seconds base{10};
  std::size_t slowest_bytes_per_second = 960;
  std::chrono::milliseconds transfer_time(std::size_t bytes) const;
};

// Delivers raw bytes to the named printer.
Result<void> send_to_printer(const std::string& printer, std::string_view bytes, const SendLimits& limits = {});

}  // namespace sarivo
