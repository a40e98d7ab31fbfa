/*
 * Builds a complete PNG in memory and returns it as a string. write_png() turns a PngPicture into
 * a header, optional palette and transparency chunks, one compressed data chunk and an end chunk.
 * The pixels go through scanlines(), which appends packed rows to a raw buffer, in one call for a
 * plain picture and seven for an interlaced one. Nothing validates the input, so the caller must
 * supply a legal colour type and depth and enough samples.
 */
#pragma once
// Writes PNG files for tests: any colour type and bit depth, optional Adam7
// interlacing, palette and transparency. Samples are given unpacked, one
// integer per channel (already at the target bit depth).

#include <zlib.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sarivo::testing {

struct PngPicture {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  int color_type = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  int bit_depth = 8;
  bool interlaced = false;
  std::vector<std::array<std::uint8_t, 3>> palette;
  std::vector<std::uint8_t> palette_alpha;  // tRNS for palettes
  // width*height*channels samples, row-major
  std::vector<std::uint16_t> samples;
};

inline int channels_of(int color_type) {
  switch (color_type) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 1;
  }
}

// Most significant byte first, as PNG requires: 258 becomes 00 00 01 02.
inline void put32(std::string& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
}

// The length covers the data alone, the CRC both type and data. `type` must supply four
// characters.
inline void chunk(std::string& out, const char* type, const std::string& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  put32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// One (sub)image's scanlines, filter type 0, samples packed at the bit depth.
inline void scanlines(std::string& raw, const PngPicture& s, std::uint32_t x0, std::uint32_t y0, std::uint32_t dx,
                      std::uint32_t dy) {
  const int ch = channels_of(s.color_type);
  for (std::uint32_t y = y0; y < s.height; y += dy) {
    // An Adam7 pass without columns must add nothing, not even filter bytes.
    if (x0 >= s.width) return;
    raw += '\0';
    unsigned acc = 0;
    int bits = 0;
    for (std::uint32_t x = x0; x < s.width; x += dx) {
      for (int c = 0; c < ch; ++c) {
        std::uint16_t v = s.samples[(static_cast<std::size_t>(y) * s.width + x) * ch + c];
        if (s.bit_depth == 16) {
          raw += static_cast<char>(v >> 8);
          raw += static_cast<char>(v & 0xFF);
        } else {
          acc = (acc << s.bit_depth) | v;
          bits += s.bit_depth;
          // Depths 1, 2 and 4 divide 8, so a byte fills exactly. Samples are not masked; one too
          // large for the depth would spill into its neighbours.
          if (bits == 8) {
            raw += static_cast<char>(acc);
            acc = 0;
            bits = 0;
          }
        }
      }
    }
    // Pads the row's last byte with zero bits on the right: 2-bit samples 1, 2, 3 give 011011,
    // stored as 01101100.
    if (bits > 0) raw += static_cast<char>(acc << (8 - bits));
  }
}

inline std::string write_png(const PngPicture& s) {
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put32(ihdr, s.width);
  put32(ihdr, s.height);
  ihdr += static_cast<char>(s.bit_depth);
  ihdr += static_cast<char>(s.color_type);
  // The explicit length keeps both zero bytes (compression and filter method), which a bare
  // literal would lose.
  ihdr += std::string("\0\0", 2);
  ihdr += static_cast<char>(s.interlaced ? 1 : 0);
  chunk(out, "IHDR", ihdr);
  // PNG wants PLTE before tRNS and both before IDAT, so these blocks cannot be swapped.
  if (!s.palette.empty()) {
    std::string plte;
    for (auto& c : s.palette) plte.append(reinterpret_cast<const char*>(c.data()), 3);
    chunk(out, "PLTE", plte);
  }
  if (!s.palette_alpha.empty()) {
    chunk(out, "tRNS", std::string(s.palette_alpha.begin(), s.palette_alpha.end()));
  }
  std::string raw;
  if (s.interlaced) {
    // Each row is first x, first y, step x, step y. The passes share one raw buffer and so one
    // zlib stream; a 1x1 picture gets its data from the first pass alone.
    const std::uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (auto& p : passes) scanlines(raw, s, p[0], p[1], p[2], p[3]);
  } else {
    scanlines(raw, s, 0, 0, 1, 1);
  }
  // compressBound() allows for the worst case; compress2() then sets `size` to the bytes used, and
  // the rest is cut off.
  uLongf size = compressBound(raw.size());
  std::string z(size, '\0');
  compress2(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 6);
  z.resize(size);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", "");
  return out;
}

// A grey 8-bit picture filled with `background` and `dark` pixels of `ink`.
inline PngPicture grey_picture(std::uint32_t w, std::uint32_t h, std::size_t dark, std::uint8_t ink = 0,
                               std::uint8_t background = 255) {
  PngPicture s;
  s.width = w;
  s.height = h;
  s.samples.assign(static_cast<std::size_t>(w) * h, background);
  // Ink runs row by row from the top left: w = 4 and dark = 6 fill row 0 and half of row 1. A
  // `dark` beyond the picture stops at the last pixel.
  for (std::size_t i = 0; i < dark && i < s.samples.size(); ++i) s.samples[i] = ink;
  return s;
}

}  // namespace sarivo::testing
