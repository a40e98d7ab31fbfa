/*
 * Turns the raw bytes of one ESC/POS job into an ordered list of blocks, and a decoded job into a
 * one-line report. decode walks the bytes once with a single index, and each branch must move it
 * past the whole command, or parameter bytes would be read as text. Text gathers in a pending line
 * that becomes a block at a line feed, raster, cut or the end. summary reads only the finished
 * Job.
 */
#include "escpos_decoder.h"

namespace sarivo::escpos {

Job decode(std::string_view d) {
  Job job;
  job.bytes = d.size();
  std::string line;
  bool line_open = false;
  auto flush_line = [&] {
    job.blocks.push_back({Block::Kind::Text, line});
    line.clear();
    line_open = false;
  };
  // Past the end this gives 0, so a command cut short needs no length check; i may then overshoot
  // d.size(), which just ends the loop.
  auto byte = [&](std::size_t i) { return i < d.size() ? static_cast<std::uint8_t>(d[i]) : 0u; };
  std::size_t i = 0;
  while (i < d.size()) {
    std::uint8_t b = byte(i);
    if (b == 0x0A) {
      flush_line();
      ++i;
    } else if (b == 0x1B) {
      std::uint8_t c = byte(i + 1);
      if (c == '@') {
        job.initialised = true;
        i += 2;
      } else if (c == 'p') {
        // The pulse does not close a pending line: text begun before it is stored after the Drawer
        // block.
        job.blocks.push_back({Block::Kind::Drawer});
        i += 5;
      } else if (c == 'd' || c == 'a' || c == 'E' || c == '!' || c == 'M' || c == '-' || c == 'J' || c == 't' ||
                 c == 'G' || c == 'R' || c == '3') {
        i += 3;
      } else if (c == '2') {
        i += 2;
      } else {
        ++job.unknown_commands;
        i += 2;
      }
    } else if (b == 0x1D) {
      std::uint8_t c = byte(i + 1);
      if (c == 'v' && byte(i + 2) == '0') {
        // Sizes are low byte first: 48 0 means 48 bytes, or 576 dots, per row.
        std::uint32_t row_bytes = byte(i + 4) | (byte(i + 5) << 8);
        std::uint32_t rows = byte(i + 6) | (byte(i + 7) << 8);
        std::size_t start = i + 8;
        if (row_bytes * 8 > kMaxRasterDots) {
          // The rest would be picture bytes read as commands: stop here.
          job.error = "raster " + std::to_string(row_bytes * 8) + " dots wide, wider than " +
                      std::to_string(kMaxRasterDots);
          break;
        }
        // Rows past the end arrive as blank (at most 16 MB, once: every later
        // byte belongs to this picture).
        std::size_t size = static_cast<std::size_t>(row_bytes) * rows;
        if (line_open) flush_line();
        Block r{Block::Kind::Raster};
        r.width = row_bytes * 8;
        r.height = rows;
        // substr throws if its start is past the end, hence the min; it shortens the count itself.
        std::string_view data = d.substr(std::min(start, d.size()), size);
        r.bits.assign(data.begin(), data.end());
        r.bits.resize(size, 0);  // a truncated job prints what arrived
        job.blocks.push_back(std::move(r));
        i = start + size;
      } else if (c == 'V') {
        if (line_open) flush_line();
        job.blocks.push_back({Block::Kind::Cut});
        std::uint8_t m = byte(i + 2);
        // Modes 65 and 66 carry one more parameter byte.
        i += (m == 65 || m == 66) ? 4 : 3;
      } else if (c == '!' || c == 'B' || c == 'H' || c == 'h' || c == 'w' || c == 'f') {
        i += 3;
      } else {
        ++job.unknown_commands;
        i += 2;
      }
    } else {
      line += static_cast<char>(b);
      line_open = true;
      ++i;
    }
  }
  if (line_open) flush_line();
  return job;
}

std::string summary(const Job& job) {
  std::string out = std::to_string(job.bytes) + " bytes";
  int lines = 0;
  bool cut = false, drawer = false;
  for (const Block& b : job.blocks) {
    switch (b.kind) {
      case Block::Kind::Text:
        ++lines;
        break;
      case Block::Kind::Raster:
        // Rasters are listed one by one, while cut and drawer are named once however often they
        // occur.
        out += ", raster " + std::to_string(b.width) + "x" + std::to_string(b.height);
        break;
      case Block::Kind::Cut:
        cut = true;
        break;
      case Block::Kind::Drawer:
        drawer = true;
        break;
    }
  }
  if (lines > 0) out += ", " + std::to_string(lines) + " text lines";
  if (cut) out += ", cut";
  if (drawer) out += ", drawer";
  if (!job.error.empty()) out += ", bad job: " + job.error;
  return out;
}

}  // namespace sarivo::escpos
