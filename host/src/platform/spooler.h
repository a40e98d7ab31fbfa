#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace sarivo::platform {

// The system's print spooler, taking raw printer bytes (Linux: CUPS).
// Returns the destinations, empty when the spooler cannot be reached.
std::vector<std::string> spooler_printers();

// Sends `bytes` unfiltered as one job to `printer` and returns once the
// spooler has accepted it.
Result<void> spooler_print_raw(const std::string& printer, std::string_view bytes);

}  // namespace sarivo::platform
