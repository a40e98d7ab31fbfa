#include "services/receipt_picture.h"

#include <spng.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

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
  // A receipt is long runs of white and black: unfiltered rows compress as
  // well as adaptively filtered ones (a little better, measured) at a quarter
  // of the time, and decode faster.
  spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE);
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

namespace {

// One output pixel along an axis: the source pixels it covers and how much of each.
struct Span {
  int first = 0;
  std::vector<float> weights;
};

// Box filter from `from` pixels down to `to` (to <= from): output pixel i
// covers [i * from / to, (i + 1) * from / to) of the source.
std::vector<Span> spans(int from, int to) {
  std::vector<Span> out(static_cast<std::size_t>(to));
  const double step = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    const double begin = i * step;
    const double end = std::min<double>((i + 1) * step, from);
    Span& span = out[static_cast<std::size_t>(i)];
    span.first = static_cast<int>(begin);
    for (int s = span.first; s < from && s < end; ++s) {
      const double covered = std::min<double>(s + 1, end) - std::max<double>(s, begin);
      span.weights.push_back(static_cast<float>(covered / step));
    }
  }
  return out;
}

std::uint8_t to_grey(float value) {
  return static_cast<std::uint8_t>(std::clamp(value + 0.5F, 0.0F, 255.0F));
}

}  // namespace

int rows_worth_fitting(int source_width, int width) {
  if (source_width <= width || width <= 0) return static_cast<int>(kMaxReceiptHeight);
  const double rows = std::ceil(static_cast<double>(kMaxReceiptHeight) * source_width / width) + 1;
  return static_cast<int>(std::min<double>(rows, 1 << 30));
}

ReceiptPicture fit_to_width(ReceiptPicture picture, int width) {
  const int max_height = static_cast<int>(kMaxReceiptHeight);
  if (width <= 0 || picture.width <= 0 || picture.height <= 0) return picture;
  const auto at = [](int w, int x, int y) { return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + x; };
  if (picture.width <= width) {
    const int height = std::min(picture.height, max_height);
    if (picture.width == width && height == picture.height) return picture;
    ReceiptPicture out{width, height, std::vector<std::uint8_t>(at(width, 0, height), 255)};
    for (int y = 0; y < height; ++y) {
      std::copy_n(picture.grey.begin() + static_cast<std::ptrdiff_t>(at(picture.width, 0, y)), picture.width,
                  out.grey.begin() + static_cast<std::ptrdiff_t>(at(width, 0, y)));
    }
    return out;
  }
  // Same factor both ways, so the receipt keeps its proportions.
  const int full_height = std::max(
      1, static_cast<int>(std::lround(static_cast<double>(picture.height) * width / picture.width)));
  const int height = std::min(full_height, max_height);
  const std::vector<Span> across = spans(picture.width, width);
  const std::vector<Span> down = spans(picture.height, full_height);
  // Rows are narrowed as they are needed (a source row shared by two output
  // rows is narrowed twice), so the work buffer is one row, not a picture.
  ReceiptPicture out{width, height, std::vector<std::uint8_t>(at(width, 0, height))};
  std::vector<float> line(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    const Span& span = down[static_cast<std::size_t>(y)];
    std::fill(line.begin(), line.end(), 0.0F);
    for (std::size_t k = 0; k < span.weights.size(); ++k) {
      const int source = std::min(span.first + static_cast<int>(k), picture.height - 1);
      const std::uint8_t* row = picture.grey.data() + at(picture.width, 0, source);
      for (int x = 0; x < width; ++x) {
        const Span& cover = across[static_cast<std::size_t>(x)];
        float sum = 0;
        for (std::size_t j = 0; j < cover.weights.size(); ++j) sum += cover.weights[j] * row[cover.first + j];
        line[static_cast<std::size_t>(x)] += span.weights[k] * sum;
      }
    }
    for (int x = 0; x < width; ++x) out.grey[at(width, x, y)] = to_grey(line[static_cast<std::size_t>(x)]);
  }
  return out;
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
