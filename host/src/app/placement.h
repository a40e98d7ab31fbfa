#pragma once

#include <cstdint>

namespace sarivo {

struct WorkArea {
  std::int32_t x;
  std::int32_t y;
  std::uint32_t width;
  std::uint32_t height;
};

struct WindowSizes {
  std::uint32_t outer_width;
  std::uint32_t outer_height;
  std::uint32_t inner_width;
  std::uint32_t inner_height;
};

struct Placement {
  std::uint32_t inner_width;
  std::uint32_t inner_height;
  std::int32_t x;
  std::int32_t y;
};

inline constexpr double kMaxOuterWidth = 1100;  // logical px
inline constexpr double kBottomBand = 64;       // logical px

// Main-window placement in physical pixels: at most 1100 logical px wide
// (outer), centred on the work area, flush with its top, leaving a 64 logical
// px band at the bottom. Unsigned arithmetic saturating at 0; sizes at least 1.
Placement place_main_window(const WorkArea& area, double scale, const WindowSizes& window);

}  // namespace sarivo
