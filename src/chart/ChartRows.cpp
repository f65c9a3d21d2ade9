#include "chart/ChartRows.h"

#include <cstring>

namespace {

// The table of one pixel format, filled once for the shifts it was made for;
// a window may change the 16-bit pixel format when it opens.
struct Table {
  int redShift = -1;
  int greenShift = -1;
  int blueShift = -1;
  std::vector<std::uint32_t> bgr;  // 65,536 entries once filled
};

const std::vector<std::uint32_t>& tableInForce() {
  static Table table;
  if (table.redShift != _rgb_r_shift_16 || table.greenShift != _rgb_g_shift_16 || table.blueShift != _rgb_b_shift_16) {
    table.bgr.resize(1 << 16);
    for (int pixel = 0; pixel < (1 << 16); ++pixel) {
      table.bgr[pixel] = static_cast<std::uint32_t>(getb16(pixel) | getg16(pixel) << 8 | getr16(pixel) << 16);
    }
    int white = makecol16(255, 255, 255);
    table.bgr[makecol16(255, 0, 255)] =
        static_cast<std::uint32_t>(getb16(white) | getg16(white) << 8 | getr16(white) << 16);
    table.redShift = _rgb_r_shift_16;
    table.greenShift = _rgb_g_shift_16;
    table.blueShift = _rgb_b_shift_16;
  }
  return table.bgr;
}

}  // namespace

ChartRows::ChartRows(BITMAP* chart) : chart(chart), bgr(&tableInForce()) {}

void ChartRows::convert(int y, unsigned char* out) const {
  const std::uint16_t* pixels = reinterpret_cast<const std::uint16_t*>(chart->line[y]);
  const std::uint32_t* table = bgr->data();
  for (int x = 0; x < chart->w; ++x) {
    std::memcpy(out, &table[pixels[x]], 4);
    out += 3;
  }
}
