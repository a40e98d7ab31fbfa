/*
 * Computes the main window's inner size and position from the work area, scale and current window
 * sizes, clamping where a subtraction or conversion could leave its type's range.
 */
#include "app/placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sarivo {

namespace {

std::uint32_t sub(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : 0; }

std::uint32_t scaled(double logical, double scale) {
  double v = std::trunc(logical * scale);
  if (!(v > 0)) return 0;  // also NaN
  constexpr double kMax = std::numeric_limits<std::uint32_t>::max();
  // Converting a double beyond the target's range is undefined, so large values saturate first.
  return v >= kMax ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(v);
}

}  // namespace

Placement place_main_window(const WorkArea& area, double scale, const WindowSizes& window) {
  std::uint32_t target_outer = std::min(area.width, scaled(kMaxOuterWidth, scale));
  // The frame is the outer size minus the inner, because Placement carries inner sizes.
  std::uint32_t frame_w = sub(window.outer_width, window.inner_width);
  std::uint32_t frame_h = sub(window.outer_height, window.inner_height);
  std::uint32_t inner_w = std::max<std::uint32_t>(sub(target_outer, frame_w), 1);
  std::uint32_t inner_h = std::max<std::uint32_t>(sub(sub(area.height, frame_h), scaled(kBottomBand, scale)), 1);
  // A 1920 px area at scale 1 gives an offset of (1920 - 1100) / 2 = 410.
  std::int64_t x = static_cast<std::int64_t>(area.x) + (sub(area.width, target_outer) / 2);
  return Placement{inner_w, inner_h, static_cast<std::int32_t>(std::clamp<std::int64_t>(x, INT32_MIN, INT32_MAX)),
                   area.y};
}

}  // namespace sarivo
