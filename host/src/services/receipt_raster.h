#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace sarivo {

inline constexpr std::size_t kMaxReceiptBase64 = 33'554'432;
inline constexpr std::uint32_t kMaxReceiptWidth = 1024;
inline constexpr std::uint32_t kMaxReceiptHeight = 30000;

// A receipt picture (base64 PNG, a data-URL prefix allowed) as one ESC/POS
// job: initialise, one GS v 0 raster of the whole picture, feeds, full cut.
// Fails with the cashier-facing text; nothing partial is ever returned.
Result<std::string> receipt_image_job(std::string_view data_base64);

}  // namespace sarivo
