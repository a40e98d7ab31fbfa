#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// Delivers raw bytes to the named printer. Returns the failure text, empty
// on success.
std::string send_to_printer(const std::string& printer, std::string_view bytes);

}  // namespace sarivo
