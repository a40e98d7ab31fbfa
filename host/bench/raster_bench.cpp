// Receipt picture figures: print_receipt_image's image work (base64, PNG
// decode, grey, raster) against PNG decoding alone, and the peak memory of
// the largest accepted picture.
#include <spng.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "png_writer.h"
#include "services/base64.h"
#include "services/receipt_raster.h"

using namespace sarivo;
using Clock = std::chrono::steady_clock;

namespace {

// White paper with rows of "glyphs": dark runs on text lines, gaps between.
testing::PngPicture receipt_like(std::uint32_t w, std::uint32_t h) {
  testing::PngPicture s = testing::grey_picture(w, h, 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    if (y % 24 >= 16) continue;
    for (std::uint32_t x = 8; x + 8 < w; ++x) {
      if (((x / 6) * 7 + y / 24) % 5 < 3 && x % 6 < 4) s.samples[static_cast<size_t>(y) * w + x] = 20;
    }
  }
  return s;
}

template <typename F>
double median_ms(int runs, F&& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

void decode_only(const std::string& png) {
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, png.data(), png.size());
  size_t size = 0;
  spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
  std::vector<unsigned char> out(size);
  spng_decode_image(ctx, out.data(), size, SPNG_FMT_RGBA8, 0);
  spng_ctx_free(ctx);
}

}  // namespace

// bench-raster [--quick]: --quick runs once, on small pictures.
int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  const int runs = quick ? 1 : 21;
  const std::uint32_t tall = quick ? 300 : 3000, biggest = quick ? 3000 : 30000;
  const std::string png = testing::write_png(receipt_like(640, tall));
  const std::string b64 = base64_encode(png);
  double whole = median_ms(runs, [&] {
    auto job = receipt_image_job(b64);
    if (!job) std::exit(1);
  });
  double decode = median_ms(runs, [&] { decode_only(png); });
  const double pixels = 640.0 * tall;
  std::printf("print_receipt_image image work, 640x%u receipt-like PNG (%zu KB base64), median of %d\n", tall,
              b64.size() / 1024, runs);
  std::printf("  whole job %.2f ms   PNG decode alone %.2f ms   ratio %.2f\n", whole, decode, whole / decode);
  std::printf("  grey + raster beyond the decode: %.1f Mpixel/s\n", pixels / ((whole - decode) / 1000.0) / 1e6);

  // Peak memory of the largest accepted picture, in a child of its own.
  const std::string big = base64_encode(testing::write_png(receipt_like(1024, biggest)));
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    auto job = receipt_image_job(big);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    std::printf("1024x%u picture: job %zu bytes, peak resident %.1f MB (%.1f MB before the job)\n", biggest,
                job.value().size(), after.ru_maxrss / 1024.0, before.ru_maxrss / 1024.0);
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return 0;
}
