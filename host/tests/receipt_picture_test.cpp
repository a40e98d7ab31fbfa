// Fitting a rendered receipt to the roll's width: exact width always, nothing
// at the right edge lost, proportions kept, the printer's height limit held.
#include <gtest/gtest.h>

#include "services/receipt_picture.h"

namespace sarivo {
namespace {

ReceiptPicture white(int width, int height) {
  return {width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 255)};
}

void fill(ReceiptPicture& p, int x0, int y0, int x1, int y1, std::uint8_t grey = 0) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) p.grey[static_cast<std::size_t>(y) * p.width + x] = grey;
  }
}

std::uint8_t at(const ReceiptPicture& p, int x, int y) { return p.grey[static_cast<std::size_t>(y) * p.width + x]; }

TEST(FitToWidth, APictureOfTheRightWidthIsLeftAsItIs) {
  ReceiptPicture p = white(384, 10);
  fill(p, 12, 2, 372, 4);
  ReceiptPicture fitted = fit_to_width(p, 384);
  EXPECT_EQ(fitted.width, 384);
  EXPECT_EQ(fitted.height, 10);
  EXPECT_EQ(fitted.grey, p.grey);
}

TEST(FitToWidth, AWiderPictureIsScaledDownWithItsRightEdgeKept) {
  struct Case {
    int width, height, to, want_height;
  };
  for (Case c : {Case{768, 200, 384, 100}, Case{500, 130, 384, 100}, Case{1280, 64, 640, 32}, Case{641, 3, 640, 3}}) {
    SCOPED_TRACE(std::to_string(c.width) + " to " + std::to_string(c.to));
    ReceiptPicture p = white(c.width, c.height);
    fill(p, c.width - 2, 0, c.width, c.height);  // the last two columns: right-aligned amounts
    fill(p, 0, 0, 2, c.height);                  // and the first two
    ReceiptPicture fitted = fit_to_width(p, c.to);
    ASSERT_EQ(fitted.width, c.to);
    ASSERT_EQ(fitted.height, c.want_height);
    ASSERT_EQ(fitted.grey.size(), static_cast<std::size_t>(c.to) * c.want_height);
    for (int y = 0; y < fitted.height; ++y) {
      EXPECT_LT(at(fitted, c.to - 1, y), 180) << "row " << y;  // still prints a dot
      EXPECT_LT(at(fitted, 0, y), 180) << "row " << y;
      EXPECT_EQ(at(fitted, c.to / 2, y), 255);
    }
  }
}

TEST(FitToWidth, EachNewPixelIsTheAverageOfWhatItCovers) {
  ReceiptPicture p = white(4, 2);
  fill(p, 0, 0, 1, 1);  // one black pixel of the four in the left half's 2x2
  ReceiptPicture fitted = fit_to_width(p, 2);
  ASSERT_EQ(fitted.height, 1);
  EXPECT_EQ(at(fitted, 0, 0), 191);  // (0 + 3 * 255) / 4, rounded
  EXPECT_EQ(at(fitted, 1, 0), 255);
}

TEST(FitToWidth, ANarrowerPictureGetsWhiteAtTheRight) {
  ReceiptPicture p = white(300, 5);
  fill(p, 0, 0, 300, 5);
  ReceiptPicture fitted = fit_to_width(p, 384);
  ASSERT_EQ(fitted.width, 384);
  ASSERT_EQ(fitted.height, 5);
  EXPECT_EQ(at(fitted, 299, 4), 0);
  EXPECT_EQ(at(fitted, 300, 0), 255);
  EXPECT_EQ(at(fitted, 383, 4), 255);
}

TEST(FitToWidth, NothingComesOutTallerThanThePrinterTakes) {
  // 400 wide and 31,300 tall is 30,048 rows once fitted to 384: the bottom goes.
  ReceiptPicture tall = white(400, 31300);
  fill(tall, 0, 0, 400, 1);
  ReceiptPicture fitted = fit_to_width(std::move(tall), 384);
  EXPECT_EQ(fitted.width, 384);
  EXPECT_EQ(fitted.height, static_cast<int>(kMaxReceiptHeight));
  EXPECT_LT(at(fitted, 200, 0), 180);
  // The renderer reads no more of a snapshot than can still show.
  EXPECT_EQ(rows_worth_fitting(384, 384), static_cast<int>(kMaxReceiptHeight));
  EXPECT_GE(rows_worth_fitting(768, 384), 60000);
  EXPECT_LE(rows_worth_fitting(768, 384), 60002);
}

}  // namespace
}  // namespace sarivo
