#include "Bitmap.h"

#include <stdexcept>

#include "Format.h"

BitmapPtr createBitmap(int width, int height) {
  BITMAP* bitmap = create_bitmap(width, height);
  if (!bitmap) throw std::runtime_error(format("Cannot create a bitmap of %d x %d pixels", width, height));
  return BitmapPtr(bitmap);
}
