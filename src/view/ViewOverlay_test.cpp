// The window's overlay: titles that follow their rows to the window's left
// edge, an axis strip whose numbers fit the zoom, and misses in red at their
// column, drawn only where the chart itself does not already show them.
#include "view/ViewOverlay.h"

#include "testing/PixelSupport.h"

namespace {

// Two task rows of 50 pixels and a budget row of 70 over 2,000 pixels (a
// horizon of 200), a miss in the second row at column 1,200 (time 120).
ViewOverlay overlay() {
  return ViewOverlay({{0, 50, "T(5, 1.0)"}, {50, 50, "T(8, 2.0)"}, {100, 70, "Budget(0.9)"}}, {{1, 1200}}, 2000,
                     200, 10);
}

struct Frame {
  BitmapPtr bitmap = createBitmap(800, 600);
  Frame() { clear_to_color(bitmap.get(), makecol(255, 255, 255)); }
  int count(Rgb colour, int left, int top, int right, int bottom) const {
    int n = 0;
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) n += pixelAt(bitmap.get(), x, y) == colour;
    }
    return n;
  }
};

TEST(ViewOverlay, AxisStepKeepsNumbersApart) {
  const struct {
    double pixelsPerUnit;
    long long step;
  } cases[] = {{10, 10}, {60, 1}, {59.9, 2}, {1, 100}, {0.013, 5000}, {0.0001, 1000000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pixelsPerUnit);
    EXPECT_EQ(ViewOverlay::axisStep(c.pixelsPerUnit, 60), c.step);
  }
}

// At full size with the chart's corner in view nothing is added.
TEST(ViewOverlay, AddsNothingWhileTheChartShowsItsOwnBearings) {
  Frame frame;
  overlay().draw(frame.bitmap.get(), 50, 50, 1.0f);
  EXPECT_EQ(frame.count(stored(255, 255, 255), 0, 0, 799, 599), 800 * 600);
}

// Panned far to the right and zoomed in until the chart's axis is below the
// window: every visible row keeps its title at the window's left edge,
// inside the row, and the time shows along the bottom.
TEST(ViewOverlay, TitlesAndAxisFollowTheView) {
  Frame frame;
  overlay().draw(frame.bitmap.get(), -3000, 40, 4.0f);
  Rgb black = stored(0, 0, 0);
  EXPECT_GT(frame.count(black, 0, 42, 80, 52), 20) << "first row's title";
  EXPECT_GT(frame.count(black, 0, 242, 80, 252), 20) << "second row's title";
  EXPECT_GT(frame.count(black, 0, 442, 100, 452), 20) << "budget row's title";
  EXPECT_GT(frame.count(black, 0, 591, 799, 599), 40) << "axis numbers";
  // 40 pixels a unit give a step of 2: 76 lies at x = -3000 + 76 x 40 = 40.
  EXPECT_EQ(pixelAt(frame.bitmap.get(), 40, 587), black);
  EXPECT_EQ(pixelAt(frame.bitmap.get(), 60, 587), stored(255, 255, 255));
}

// At full size with the axis in view but the left edge panned away, the
// titles come back and the chart's own numbers suffice.
TEST(ViewOverlay, PanningAloneBringsTheTitlesOnly) {
  Frame frame;
  overlay().draw(frame.bitmap.get(), -500, 50, 1.0f);
  EXPECT_GT(frame.count(stored(0, 0, 0), 0, 52, 80, 62), 20);
  EXPECT_EQ(frame.count(stored(0, 0, 0), 0, 586, 799, 599), 0);
}

TEST(ViewOverlay, MarksAMissInRedOnItsRowOnly) {
  Frame frame;
  overlay().draw(frame.bitmap.get(), -800, 50, 1.0f);
  Rgb red = stored(230, 0, 0);
  // Column 1,200 lies at x 400; the second row spans y 100 to 149.
  EXPECT_EQ(pixelAt(frame.bitmap.get(), 400, 130), red);
  EXPECT_EQ(pixelAt(frame.bitmap.get(), 400, 90), stored(255, 255, 255));
  EXPECT_EQ(pixelAt(frame.bitmap.get(), 400, 160), stored(255, 255, 255));
  EXPECT_EQ(frame.count(red, 0, 40, 390, 599), 0);
}

}  // namespace
