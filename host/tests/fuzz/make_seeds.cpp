// Writes a few valid receipt PNGs (with the fuzzer's leading mode byte) as seeds.
#include <fstream>

#include "../png_writer.h"

int main(int argc, char** argv) {
  using namespace sarivo::testing;
  std::string dir = argc > 1 ? argv[1] : ".";
  PngSpec grey = grey_picture(64, 8, 64);
  PngSpec interlaced = grey_picture(17, 9, 40);
  interlaced.interlaced = true;
  PngSpec rgba;
  rgba.width = 9;
  rgba.height = 5;
  rgba.color_type = 6;
  rgba.bit_depth = 16;
  rgba.samples.assign(9 * 5 * 4, 0);
  int n = 0;
  for (const PngSpec& s : {grey, interlaced, rgba}) {
    std::ofstream(dir + "/seed-" + std::to_string(n++), std::ios::binary) << '\0' << write_png(s);
  }
  return 0;
}
