#include "Bitmap.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "Format.h"

BitmapPtr createBitmap(int width, int height) {
  BITMAP* bitmap = create_bitmap(width, height);
  if (!bitmap) throw std::runtime_error(format("Cannot create a bitmap of %d x %d pixels", width, height));
  return BitmapPtr(bitmap);
}

void drawColumn(BITMAP* bitmap, int x, int top, int bottom, int color) {
  if (!is_memory_bitmap(bitmap) || bitmap_color_depth(bitmap) != 16 || !bitmap->clip) {
    vline(bitmap, x, top, bottom, color);
    return;
  }
  if (x < bitmap->cl || x >= bitmap->cr) return;
  int first = std::max(std::min(top, bottom), bitmap->ct);
  int last = std::min(std::max(top, bottom), bitmap->cb - 1);
  for (int y = first; y <= last; ++y) reinterpret_cast<std::uint16_t*>(bitmap->line[y])[x] = static_cast<std::uint16_t>(color);
}
