// drawColumn writes the execution marks straight into the pixel lines; it
// must leave exactly the pixels that Allegro's vline leaves, clipping
// included, or the chart would change.
#include "Bitmap.h"
#include "TestSupport.h"

namespace {

bool samePixels(BITMAP* a, BITMAP* b) {
  for (int y = 0; y < a->h; ++y) {
    for (int x = 0; x < a->w; ++x) {
      if (getpixel(a, x, y) != getpixel(b, x, y)) return false;
    }
  }
  return true;
}

TEST(DrawColumn, LeavesThePixelsOfVline) {
  struct Case {
    int x, top, bottom;
  };
  const Case cases[] = {
      {0, 48, 40},     {19, 48, 40},   {7, 40, 48},   {5, 3, 3},      // inside, either order, one pixel
      {-1, 48, 40},    {20, 48, 40},   {-1000, 0, 9},  {1 << 30, 0, 9},  // left and right of the row
      {3, 55, 40},     {3, -5, 2},     {3, -7, -1},   {3, 50, 60},    // cut at the bottom or top, or wholly out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << " from " << c.top << " to " << c.bottom);
    BitmapPtr expected = createBitmap(20, 50);
    BitmapPtr actual = createBitmap(20, 50);
    clear_to_color(expected.get(), makecol(255, 0, 255));
    clear_to_color(actual.get(), makecol(255, 0, 255));
    int color = makecol(10, 200, 30);
    vline(expected.get(), c.x, c.top, c.bottom, color);
    drawColumn(actual.get(), c.x, c.top, c.bottom, color);
    EXPECT_TRUE(samePixels(expected.get(), actual.get()));
  }
}

}  // namespace
