/*
 * Converts lines of a 16-bit chart bitmap to three bytes a pixel through a lookup table holding
 * one packed entry per 16-bit value. There is one table per byte order, rebuilt whenever Allegro's
 * 16-bit shifts differ from those it was filled for. Transparent magenta is packed as white.
 */
#include "chart/ChartRows.h"

#include <cstring>

namespace {

// The table of one pixel format and byte order, filled once for the shifts
// it was made for; a window may change the 16-bit pixel format when it opens.
struct Table {
  int redShift = -1;
  int greenShift = -1;
  int blueShift = -1;
  std::vector<std::uint32_t> bytes;  // 65,536 entries once filled
};

std::uint32_t packed(int pixel, ChartRows::Order order) {
  std::uint32_t first = order == ChartRows::Order::kBlueFirst ? getb16(pixel) : getr16(pixel);
  std::uint32_t last = order == ChartRows::Order::kBlueFirst ? getr16(pixel) : getb16(pixel);
  // The first component lands in the lowest byte, green in the next and the last in the third; the
  // top byte stays zero.
  return first | static_cast<std::uint32_t>(getg16(pixel)) << 8 | last << 16;
}

const std::vector<std::uint32_t>& tableInForce(ChartRows::Order order) {
  static Table tables[2];
  Table& table = tables[order == ChartRows::Order::kBlueFirst ? 0 : 1];
  if (table.redShift != _rgb_r_shift_16 || table.greenShift != _rgb_g_shift_16 || table.blueShift != _rgb_b_shift_16) {
    table.bytes.resize(1 << 16);
    for (int pixel = 0; pixel < (1 << 16); ++pixel) table.bytes[pixel] = packed(pixel, order);
    table.bytes[makecol16(255, 0, 255)] = packed(makecol16(255, 255, 255), order);
    table.redShift = _rgb_r_shift_16;
    table.greenShift = _rgb_g_shift_16;
    table.blueShift = _rgb_b_shift_16;
  }
  return table.bytes;
}

}  // namespace

ChartRows::ChartRows(BITMAP* chart, Order order) : chart(chart), bytes(&tableInForce(order)) {}

void ChartRows::convert(int y, unsigned char* out) const {
  const std::uint16_t* pixels = reinterpret_cast<const std::uint16_t*>(chart->line[y]);
  const std::uint32_t* table = bytes->data();
  for (int x = 0; x < chart->w; ++x) {
    // Four bytes are copied but out advances three, so the next pixel overwrites each zero top
    // byte; out needs room for 3 × width + 1 bytes.
    std::memcpy(out, &table[pixels[x]], 4);
    out += 3;
  }
}

bool ChartRows::repeatsAbove(int y) const {
  // The caller must pass y of at least 1; the comparison covers 2 × width bytes, one whole 16-bit
  // line.
  return std::memcmp(chart->line[y], chart->line[y - 1], 2 * static_cast<std::size_t>(chart->w)) == 0;
}
