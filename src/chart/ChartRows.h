// Turns rows of the 16-bit chart into 24-bit pixels, three bytes each in the
// order blue, green, red (the BMP's) or red, green, blue (the PNG's), with
// the transparent colour (magenta) turned white: the pixels that Allegro's
// save_bmp wrote of the chart drawn on white. Both image writers use it, so
// the BMP and the PNG hold the same pixels. The conversion is a table of all
// 65,536 pixel values, filled from Allegro's own getr16, getg16 and getb16,
// so it is exact by construction.
#pragma once

#include <allegro.h>

#include <cstdint>
#include <vector>

class ChartRows {
 public:
  enum class Order { kBlueFirst, kRedFirst };

  // The table for the pixel format in force; the chart must be 16-bit.
  explicit ChartRows(BITMAP* chart, Order order = Order::kBlueFirst);

  // Writes row y of the chart, 3 x width bytes, to out, which must have room
  // for one byte more (each pixel is stored as four bytes, the next pixel
  // overwriting the fourth).
  void convert(int y, unsigned char* out) const;

  // Whether row y, not the top one, has the same pixels as the row above.
  bool repeatsAbove(int y) const;

  int width() const { return chart->w; }
  int height() const { return chart->h; }

 private:
  BITMAP* chart;                         // not owned
  const std::vector<std::uint32_t>* bytes;  // per pixel value: the three bytes in order, first lowest
};
