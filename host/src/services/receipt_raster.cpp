#include "services/receipt_raster.h"

#include <spng.h>

#include <cmath>
#include <memory>
#include <vector>

#include "services/base64.h"

namespace sarivo {

namespace {

constexpr int kEmptyThreshold = 220;  // grey below this counts as ink
constexpr int kMinDarkPixels = 32;
constexpr int kPrintThreshold = 180;  // grey below this prints a dot

struct SpngFree {
  void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};

RasterFailure decode_failure(int code) { return {std::string("Gagal membaca gambar struk: ") + spng_strerror(code)}; }

// BT.709 grey of 8- or 16-bit RGBA samples, rounded, at most 255.
template <typename Sample>
std::vector<std::uint8_t> to_grey(const std::vector<unsigned char>& pixels, std::size_t count, int& dark) {
  constexpr double kMax = sizeof(Sample) == 1 ? 255.0 : 65535.0;
  std::vector<std::uint8_t> grey(count);
  const auto* p = reinterpret_cast<const Sample*>(pixels.data());
  dark = 0;
  for (std::size_t i = 0; i < count; ++i, p += 4) {
    double v = (0.2126 * (p[0] / kMax) + 0.7152 * (p[1] / kMax) + 0.0722 * (p[2] / kMax)) * 255.0;
    long g = std::lround(v);
    std::uint8_t value = static_cast<std::uint8_t>(g > 255 ? 255 : g);
    grey[i] = value;
    dark += value < kEmptyThreshold;
  }
  return grey;
}

}  // namespace

std::variant<std::string, RasterFailure> receipt_image_job(std::string_view data_base64) {
  if (data_base64.size() > kMaxReceiptBase64) return RasterFailure{"Data gambar struk terlalu besar."};
  if (auto comma = data_base64.find(','); comma != std::string_view::npos) data_base64.remove_prefix(comma + 1);
  std::optional<std::string> png = base64_decode_strict(data_base64);
  if (!png) return RasterFailure{"Data gambar struk tidak valid."};

  std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(0));
  if (!ctx) return RasterFailure{"Gagal membaca gambar struk: out of memory"};
  // Ancillary chunks cannot make the decoder hold more than the picture itself.
  spng_set_chunk_limits(ctx.get(), 1 << 20, 4 << 20);
  spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
  if (int rc = spng_set_png_buffer(ctx.get(), png->data(), png->size())) return decode_failure(rc);
  spng_ihdr ihdr{};
  if (int rc = spng_get_ihdr(ctx.get(), &ihdr)) return decode_failure(rc);
  // The declared size is checked before anything is decoded, so a hostile
  // header cannot make us allocate for a giant picture.
  const std::uint32_t width = ihdr.width, height = ihdr.height;
  if (width < 1 || width > kMaxReceiptWidth || height < 1 || height > kMaxReceiptHeight) {
    return RasterFailure{"Ukuran gambar struk tidak didukung: " + std::to_string(width) + "x" + std::to_string(height) +
                         "."};
  }

  const bool wide = ihdr.bit_depth == 16;
  const int format = wide ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
  std::size_t size = 0;
  if (int rc = spng_decoded_image_size(ctx.get(), format, &size)) return decode_failure(rc);
  std::vector<unsigned char> pixels(size);
  // No gamma or colour correction: the samples as stored in the file.
  if (int rc = spng_decode_image(ctx.get(), pixels.data(), size, format, 0)) return decode_failure(rc);

  const std::size_t count = static_cast<std::size_t>(width) * height;
  int dark = 0;
  std::vector<std::uint8_t> grey =
      wide ? to_grey<std::uint16_t>(pixels, count, dark) : to_grey<std::uint8_t>(pixels, count, dark);
  pixels = {};
  if (dark < kMinDarkPixels) return RasterFailure{"Hasil render gambar struk kosong."};

  const std::size_t row_bytes = (width + 7) / 8;
  std::string job;
  job.reserve(height * row_bytes + 16);
  job.append("\x1B\x40\x1D\x76\x30\x00", 6);
  job += static_cast<char>(row_bytes & 0xFF);
  job += static_cast<char>(row_bytes >> 8);
  job += static_cast<char>(height & 0xFF);
  job += static_cast<char>(height >> 8);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = grey.data() + static_cast<std::size_t>(y) * width;
    for (std::size_t k = 0; k < row_bytes; ++k) {
      unsigned byte = 0;
      for (std::uint32_t bit = 0; bit < 8; ++bit) {
        std::size_t x = k * 8 + bit;
        if (x < width && row[x] < kPrintThreshold) byte |= 0x80u >> bit;
      }
      job += static_cast<char>(byte);
    }
  }
  job.append("\x0A\x0A\x0A\x1D\x56\x00", 6);
  return job;
}

}  // namespace sarivo
