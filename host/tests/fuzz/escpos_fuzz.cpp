// libFuzzer target: the printer emulator's ESC/POS decoder on any byte stream.
#include <cstdint>
#include <string>

#include "escpos_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sarivo::escpos;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Job job = decode(bytes);
  if (job.bytes != size) __builtin_trap();
  for (const Block& b : job.blocks) {
    if (b.kind != Block::Kind::Raster) continue;
    // A picture is never wider than a printer head and holds exactly its rows.
    if (b.width > kMaxRasterDots || b.width % 8 != 0 ||
        b.bits.size() != static_cast<std::size_t>(b.width / 8) * b.height) {
      __builtin_trap();
    }
  }
  (void)summary(job);
  return 0;
}
