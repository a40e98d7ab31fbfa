// libFuzzer target: base64 -> PNG -> raster, with the product's own limits.
// First byte even: the rest are PNG bytes (encoded here); odd: raw base64 text.
#include <cstdint>
#include <string>

#include "services/base64.h"
#include "services/receipt_raster.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string text = (data[0] & 1) ? std::string(rest) : sarivo::base64_encode(rest);
  auto job = sarivo::receipt_image_job(text);
  if (job) {
    const std::string* bytes = &job.value();
    // A job is always framed: initialise + GS v 0 ... feeds + cut.
    if (bytes->size() < 16 || bytes->compare(0, 6, "\x1B\x40\x1D\x76\x30\x00", 6) != 0) __builtin_trap();
  }
  return 0;
}
