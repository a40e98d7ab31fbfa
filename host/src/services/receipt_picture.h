#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "common/result.h"
#include "services/receipt_raster.h"

namespace sarivo {

// A receipt rendered to grey pixels, one byte per pixel, row after row.
struct ReceiptPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> grey;
};

// The largest picture is the printer's (kMaxReceiptWidth × kMaxReceiptHeight,
// receipt_raster.h); a taller receipt is cut off at the bottom.
// The HTML of a receipt is small; a bigger one is refused before any work.
constexpr std::size_t kMaxReceiptHtml = 4 * 1024 * 1024;

// The picture made exactly `width` pixels wide, what it shows kept whole: a
// wider one is scaled down (both ways, each new pixel the average of the area
// it covers), a narrower one gets white at the right. Whatever the result's
// height, it stops at kMaxReceiptHeight.
ReceiptPicture fit_to_width(ReceiptPicture picture, int width);

// How many rows of a `source_width` wide snapshot can still show in a picture
// `width` wide once it is fitted (the rest would fall past kMaxReceiptHeight).
int rows_worth_fitting(int source_width, int width);

// Grey 8-bit PNG with fast compression (thermal pictures are flat, so it stays small).
Result<std::string> encode_grey_png(const ReceiptPicture& picture);

// BT.709 luma of a premultiplied BGRA pixel row (Cairo's ARGB32 on little endian), white behind transparency.
void bgra_to_grey(const std::uint8_t* bgra, int width, std::uint8_t* grey);

}  // namespace sarivo
