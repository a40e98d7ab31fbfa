#include "services/receipt_raster.h"

#include <spng.h>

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

Failure decode_failure(int code) { return {std::string("Gagal membaca gambar struk: ") + spng_strerror(code)}; }

// BT.709 grey of one RGBA pixel (8- or 16-bit samples) in exact integer
// arithmetic: (2126 r + 7152 g + 722 b) / 10000 scaled to 0..255, rounded
// half up, at most 255.
template <typename Sample>
std::uint8_t grey_of(const Sample* p) {
  constexpr std::uint64_t kDivisor = 10000 * (sizeof(Sample) == 1 ? 255 : 65535);
  std::uint64_t weighted = 2126u * p[0] + 7152u * p[1] + 722u * p[2];
  std::uint64_t g = (weighted * 255 * 2 + kDivisor) / (2 * kDivisor);
  return static_cast<std::uint8_t>(g > 255 ? 255 : g);
}

// Decodes row by row into a grey picture, so that only one RGBA row is ever
// held; Adam7 pass rows fill their own columns. Returns 0 or spng's code.
template <typename Sample>
int decode_grey(spng_ctx* ctx, const spng_ihdr& ihdr, std::vector<std::uint8_t>& grey, int& dark) {
  static constexpr std::uint32_t kStart[7] = {0, 4, 0, 2, 0, 1, 0};
  static constexpr std::uint32_t kStep[7] = {8, 8, 4, 4, 2, 2, 1};
  const std::uint32_t width = ihdr.width;
  std::vector<Sample> row(static_cast<std::size_t>(width) * 4);
  dark = 0;
  int rc;
  for (;;) {
    spng_row_info info{};
    if ((rc = spng_get_row_info(ctx, &info)) != 0) break;
    if ((rc = spng_decode_row(ctx, row.data(), row.size() * sizeof(Sample))) != 0 && rc != SPNG_EOI) return rc;
    const bool interlaced = ihdr.interlace_method != 0;
    const std::uint32_t start = interlaced ? kStart[info.pass] : 0, step = interlaced ? kStep[info.pass] : 1;
    std::uint8_t* out = grey.data() + static_cast<std::size_t>(info.row_num) * width;
    for (std::uint32_t x = start; x < width; x += step) {
      std::uint8_t value = grey_of(row.data() + static_cast<std::size_t>(x) * 4);
      out[x] = value;
      dark += value < kEmptyThreshold;
    }
    if (rc == SPNG_EOI) break;
  }
  return rc == SPNG_EOI ? 0 : rc;
}

// 8-bit grey rows in file order (not interlaced), straight into the picture:
// a grey sample is its own BT.709 grey, so this gives what decode_grey would.
int decode_grey_rows(spng_ctx* ctx, const spng_ihdr& ihdr, std::vector<std::uint8_t>& grey, int& dark) {
  const std::uint32_t width = ihdr.width;
  dark = 0;
  int rc;
  for (;;) {
    spng_row_info info{};
    if ((rc = spng_get_row_info(ctx, &info)) != 0) break;
    std::uint8_t* out = grey.data() + static_cast<std::size_t>(info.row_num) * width;
    if ((rc = spng_decode_row(ctx, out, width)) != 0 && rc != SPNG_EOI) return rc;
    for (std::uint32_t x = 0; x < width; ++x) dark += out[x] < kEmptyThreshold;
    if (rc == SPNG_EOI) break;
  }
  return rc == SPNG_EOI ? 0 : rc;
}

}  // namespace

Result<std::string> receipt_image_job(std::string_view data_base64) {
  if (data_base64.size() > kMaxReceiptBase64) return Failure{"Data gambar struk terlalu besar."};
  if (auto comma = data_base64.find(','); comma != std::string_view::npos) data_base64.remove_prefix(comma + 1);
  std::optional<std::string> png = base64_decode_strict(data_base64);
  if (!png) return Failure{"Data gambar struk tidak valid."};

  std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(0));
  if (!ctx) return Failure{"Gagal membaca gambar struk: out of memory"};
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
    return Failure{"Ukuran gambar struk tidak didukung: " + std::to_string(width) + "x" + std::to_string(height) +
                         "."};
  }

  const bool wide = ihdr.bit_depth == 16;
  // The app's own pictures: no colour to weigh, one byte a pixel.
  const bool plain_grey =
      ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE && ihdr.bit_depth == 8 && ihdr.interlace_method == 0;
  const int format = plain_grey ? SPNG_FMT_G8 : wide ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
  // No gamma or colour correction: the samples as stored in the file.
  if (int rc = spng_decode_image(ctx.get(), nullptr, 0, format, SPNG_DECODE_PROGRESSIVE)) return decode_failure(rc);
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * height);
  int dark = 0;
  int rc = plain_grey ? decode_grey_rows(ctx.get(), ihdr, grey, dark)
           : wide     ? decode_grey<std::uint16_t>(ctx.get(), ihdr, grey, dark)
                      : decode_grey<std::uint8_t>(ctx.get(), ihdr, grey, dark);
  if (rc != 0) return decode_failure(rc);
  // The rest of the file up to IEND: the last IDAT's checksum and IEND's are
  // only read here.
  if (int end = spng_decode_chunks(ctx.get())) return decode_failure(end);
  if (dark < kMinDarkPixels) return Failure{"Hasil render gambar struk kosong."};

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
