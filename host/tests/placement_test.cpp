/*
 * Checks place_main_window() against a table of work areas, scales and window sizes, comparing the
 * inner size and position it returns.
 */
#include "app/placement.h"

#include <gtest/gtest.h>

namespace sarivo {
namespace {

struct Case {
  const char* name;
  WorkArea area;
  double scale;
  WindowSizes window;
  Placement expected;
};

TEST(Placement, MainWindowIsAtMost1100WideCentredFlushTopWithBottomBand) {
  // In the first row an outer width of 1100 less the 10 px frame gives 1090, and x = (1920 - 1100)
  // / 2 = 410. The height 939 + 37 = 976 leaves a band of 1040 - 976 = 64 px, which grows with the
  // scale: 80 px at 1.25.
  const Case cases[] = {
      // 1920x1040 work area (panel at the bottom), 10 px side frame, 37 px title bar.
      {"wide monitor", {0, 0, 1920, 1040}, 1.0, {1110, 837, 1100, 800}, {1090, 939, 410, 0}},
      {"narrow monitor fills the width", {0, 24, 1024, 744}, 1.0, {1110, 837, 1100, 800}, {1014, 643, 0, 24}},
      {"second monitor offset", {1920, 0, 2560, 1400}, 1.0, {1100, 800, 1100, 800}, {1100, 1336, 2650, 0}},
      {"scale 1.25", {0, 0, 2560, 1400}, 1.25, {1375, 1000, 1375, 1000}, {1375, 1320, 592, 0}},
      {"scale 2", {0, 0, 3840, 2100}, 2.0, {2220, 1674, 2200, 1600}, {2180, 1898, 820, 0}},
      {"frame larger than the work area saturates then rises to 1",
       {0, 0, 300, 50},
       1.0,
       {900, 900, 100, 100},
       {1, 1, 0, 0}},
      {"inner larger than outer is a zero frame",
       {0, 0, 1920, 1080},
       1.0,
       {1000, 700, 1100, 800},
       {1100, 1016, 410, 0}},
  };
  // EXPECT_EQ carries on after a failure, so one run reports each wrong field with its row's name.
  for (const auto& c : cases) {
    Placement p = place_main_window(c.area, c.scale, c.window);
    EXPECT_EQ(p.inner_width, c.expected.inner_width) << c.name;
    EXPECT_EQ(p.inner_height, c.expected.inner_height) << c.name;
    EXPECT_EQ(p.x, c.expected.x) << c.name;
    EXPECT_EQ(p.y, c.expected.y) << c.name;
  }
}

}  // namespace
}  // namespace sarivo
