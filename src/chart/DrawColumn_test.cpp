// drawColumn and drawStep replace Allegro's vline and line where the tick
// loop draws; they must leave exactly the pixels that Allegro leaves,
// clipping included, or the chart would change.
#include "chart/Bitmap.h"
#include "base/Format.h"
#include "testing/TestSupport.h"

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

// Every step between two heights from well above to well below a 70-pixel
// row, at the left edge, inside and at the right edge.
TEST(DrawStep, LeavesThePixelsOfLine) {
  BitmapPtr expected = createBitmap(12, 70);
  BitmapPtr actual = createBitmap(12, 70);
  int color = makecol(0, 0, 255);
  int mismatches = 0;
  std::string first;
  for (int x : {-1, 5, 11}) {
    for (int from = -20; from <= 90; ++from) {
      for (int to = -20; to <= 90; ++to) {
        clear_to_color(expected.get(), 0);
        clear_to_color(actual.get(), 0);
        line(expected.get(), x, from, x + 1, to, color);
        drawStep(actual.get(), x, from, to, color);
        if (!samePixels(expected.get(), actual.get()) && mismatches++ == 0) {
          first = format("x %d from %d to %d", x, from, to);
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << "first at " << first;
}

// A budget of capacity 0.1 keeps about 1.5e-9, and one step below it plots
// two thousand million pixels below its row: drawn through Allegro's line
// that took minutes per tick.
TEST(DrawStep, FarEndDrawsOnlyTheRowsInside) {
  BitmapPtr expected = createBitmap(12, 70);
  BitmapPtr actual = createBitmap(12, 70);
  clear_to_color(expected.get(), 0);
  clear_to_color(actual.get(), 0);
  int color = makecol(0, 0, 255);
  vline(expected.get(), 4, 39, 69, color);
  drawStep(actual.get(), 4, 39, 2013265966, color);
  EXPECT_TRUE(samePixels(expected.get(), actual.get()));
}

}  // namespace
