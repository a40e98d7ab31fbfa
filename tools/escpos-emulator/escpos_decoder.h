#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sarivo::escpos {

// What a printer would do with one job, in order.
struct Block {
  enum class Kind { Text, Raster, Cut, Drawer } kind;
  std::string text;                // Text: one printed line (UTF-8)
  std::uint32_t width = 0;         // Raster: dots
  std::uint32_t height = 0;        // Raster: rows
  std::vector<std::uint8_t> bits;  // Raster: rows of ceil(width/8) bytes, MSB first
};

struct Job {
  std::vector<Block> blocks;
  std::size_t bytes = 0;
  bool initialised = false;
  std::size_t unknown_commands = 0;
  // Why decoding stopped early: a command no printer could carry out.
  std::string error;
};

// The widest raster a receipt printer head takes (112 mm paper is 832 dots).
inline constexpr std::uint32_t kMaxRasterDots = 2048;

// Decodes ESC @, text and line feeds, GS v 0 raster, GS V cut, ESC p drawer
// pulse; other ESC/GS commands are skipped by their known lengths.
Job decode(std::string_view data);

// One summary line: bytes, raster sizes, cut, drawer, and a bad job's reason.
std::string summary(const Job& job);

}  // namespace sarivo::escpos
