#include "services/receipt_picture.h"

#include <spng.h>

#include <memory>

namespace sarivo {

namespace {

struct SpngFree {
  void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};

}  // namespace

Result<std::string> encode_grey_png(const ReceiptPicture& picture) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.grey.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
    return Failure{"Gambar struk kosong."};
  }
  std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return Failure{"PNG encoder unavailable"};
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(picture.width);
  ihdr.height = static_cast<std::uint32_t>(picture.height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_GRAYSCALE;
  int rc = spng_set_ihdr(ctx.get(), &ihdr);
  if (rc == 0) {
    rc = spng_encode_image(ctx.get(), picture.grey.data(), picture.grey.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  }
  if (rc != 0) {
    return Failure{std::string("Gagal membuat PNG struk: ") + spng_strerror(rc)};
  }
  std::size_t length = 0;
  int error = 0;
  void* buffer = spng_get_png_buffer(ctx.get(), &length, &error);
  if (buffer == nullptr || error != 0) {
    return Failure{std::string("Gagal membuat PNG struk: ") + spng_strerror(error)};
  }
  std::string png(static_cast<const char*>(buffer), length);
  free(buffer);
  return png;
}

void bgra_to_grey(const std::uint8_t* bgra, int width, std::uint8_t* grey) {
  for (int x = 0; x < width; ++x) {
    const std::uint8_t* p = bgra + 4 * x;
    // Premultiplied: composite over white by adding the uncovered part.
    unsigned inv = 255U - p[3];
    unsigned b = p[0] + inv, g = p[1] + inv, r = p[2] + inv;
    // Exact integer BT.709, rounded half up.
    grey[x] = static_cast<std::uint8_t>((2126U * r + 7152U * g + 722U * b + 5000U) / 10000U);
  }
}

}  // namespace sarivo
