// The window's overlay: titles that follow their rows to the window's left
// edge, an axis strip whose numbers fit the zoom, and misses in red at their
// column, drawn only where the chart itself does not already show them;
// waits bracketed in orange; a budget row's server named beside its title;
// the mouse hint. The time axis and the rows may be scaled apart.
#include "view/ViewOverlay.h"

#include <algorithm>

#include "testing/PixelSupport.h"

namespace {

// Two task rows of 50 pixels, a server's row of 50 and its budget row of 70
// over 2,000 pixels (a horizon of 200), a miss in the second row at column
// 1,200 (time 120); and the waits given.
ViewOverlay overlay(std::vector<ViewOverlay::Wait> waits = {}) {
  return ViewOverlay({{0, 50, "T(5, 1.0)", ""},
                      {50, 50, "T(8, 2.0)", ""},
                      {100, 50, "PS(10, 2.0)", ""},
                      {150, 70, "Budget(1.9)", "PS(10, 2.0)"}},
                     {{1, 1200}}, std::move(waits), 2000, 250, 10);
}

Rgb white() { return stored(255, 255, 255); }
Rgb grey() { return stored(160, 160, 160); }
Backdrop onWhite() {
  return [](int, int) { return white(); };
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

// At full size with the chart's corner in view only the budget row gets a
// box, with its server's title, just right of the chart's title
// "Budget(1.9)" (at x 55 to 142, y 205 to 212): from x 149, centred on the
// title's line.
TEST(ViewOverlay, AddsOnlyTheServerWhileTheChartShowsItsOwnBearings) {
  Frame frame;
  overlay().draw(frame.bitmap.get(), 50, 50, 1.0, 1.0);
  const int left = 149, top = 203, right = left + 14 * 8 + 4, bottom = top + 11;
  EXPECT_TRUE(showsText(frame.bitmap.get(), left + 2, top + 2, "of PS(10, 2.0)", black(), onWhite()));
  EXPECT_EQ(pixelAt(frame.bitmap.get(), left, top), grey());
  EXPECT_EQ(pixelAt(frame.bitmap.get(), right, bottom), grey());
  int boxArea = (right - left + 1) * (bottom - top + 1);
  EXPECT_EQ(frame.count(white(), 0, 0, 799, 599) - frame.count(white(), left, top, right, bottom),
            800 * 600 - boxArea);
}

// Scaled twice as wide, the chart's title ends twice as far right, and the
// box follows it; the rows keep their place.
TEST(ViewOverlay, TheServerFollowsATitleStretchedInTime) {
  Frame frame;
  overlay().draw(frame.bitmap.get(), 50, 50, 2.0, 1.0);
  EXPECT_TRUE(showsText(frame.bitmap.get(), 50 + 93 * 2 + 6 + 2, 205, "of PS(10, 2.0)", black(), onWhite()));
}

// Panned far to the right and zoomed in until the chart's axis is below the
// window: every visible row keeps its title at the window's left edge,
// inside the row, and the time shows along the bottom.
TEST(ViewOverlay, TitlesAndAxisFollowTheView) {
  Frame frame;
  overlay().draw(frame.bitmap.get(), -3000, 40, 4.0, 4.0);
  EXPECT_TRUE(showsText(frame.bitmap.get(), 2, 42, "T(5, 1.0)", black(), onWhite()));
  EXPECT_TRUE(showsText(frame.bitmap.get(), 2, 242, "T(8, 2.0)", black(), onWhite()));
  EXPECT_TRUE(showsText(frame.bitmap.get(), 2, 442, "PS(10, 2.0)", black(), onWhite()));
  EXPECT_GT(frame.count(black(), 0, 591, 799, 599), 40) << "axis numbers";
  // 40 pixels a unit give a step of 2: 76 lies at x = -3000 + 76 x 40 = 40.
  EXPECT_EQ(pixelAt(frame.bitmap.get(), 40, 587), black());
  EXPECT_EQ(pixelAt(frame.bitmap.get(), 60, 587), white());
}

// At full size with the axis in view but the left edge panned away, the
// titles come back, the budget row's with its server's, and the chart's own
// numbers suffice.
TEST(ViewOverlay, PanningAloneBringsTheTitlesOnly) {
  Frame frame;
  overlay().draw(frame.bitmap.get(), -500, 50, 1.0, 1.0);
  EXPECT_TRUE(showsText(frame.bitmap.get(), 2, 52, "T(5, 1.0)", black(), onWhite()));
  EXPECT_TRUE(showsText(frame.bitmap.get(), 2, 202, "Budget(1.9) of PS(10, 2.0)", black(), onWhite()));
  EXPECT_EQ(frame.count(black(), 0, 586, 799, 599), 0);
}

// Squeezed in time below full size, the chart's titles and numbers are too
// narrow to read even with its left edge in view: the boxes and the strip
// take over, while the rows keep their full height.
TEST(ViewOverlay, TimeSqueezedBringsTitlesAndAxis) {
  Frame frame;
  overlay().draw(frame.bitmap.get(), 50, 50, 0.5, 1.0);
  EXPECT_TRUE(showsText(frame.bitmap.get(), 2, 102, "T(8, 2.0)", black(), onWhite()));
  EXPECT_EQ(frame.count(black(), 0, 586, 799, 586), 800) << "the strip's line";
  // 5 pixels a unit give a step of 20: 20 lies at x = 50 + 20 x 5 = 150.
  EXPECT_EQ(pixelAt(frame.bitmap.get(), 150, 587), black());
}

// A miss is placed along the time axis by the time scale and down the rows
// by the rows' scale.
TEST(ViewOverlay, MarksAMissWhereTheScalesPutIt) {
  const struct {
    double timeScale;
    double rowScale;
    int x;       // the chart's corner
    int column;  // where column 1,200 lies
    int rowTop;  // the second row's top
  } cases[] = {{1.0, 1.0, -800, 400, 100}, {3.0, 1.0, -3200, 400, 100}, {1.0, 2.0, -800, 400, 150}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.timeScale << " x " << c.rowScale);
    Frame frame;
    overlay().draw(frame.bitmap.get(), c.x, 50, c.timeScale, c.rowScale);
    EXPECT_EQ(pixelAt(frame.bitmap.get(), c.column, c.rowTop + 20), stored(230, 0, 0));
    EXPECT_EQ(pixelAt(frame.bitmap.get(), c.column + 1, c.rowTop + 20), white());
    EXPECT_NE(pixelAt(frame.bitmap.get(), c.column, c.rowTop - 1), stored(230, 0, 0));
  }
}

// Two lines in a box whose right edge is 6 pixels from the window's, 6
// pixels under the help bar.
TEST(ViewOverlay, MouseHintAtTheTopRight) {
  Frame frame;
  ViewOverlay::drawMouseHint(frame.bitmap.get());
  int width = std::max(text_length(font, ViewOverlay::kMouseHint[0]), text_length(font, ViewOverlay::kMouseHint[1]));
  int left = 800 - 6 - width - 4;
  EXPECT_TRUE(showsText(frame.bitmap.get(), left + 2, 48, ViewOverlay::kMouseHint[0], black(), onWhite()));
  EXPECT_TRUE(showsText(frame.bitmap.get(), left + 2, 56, ViewOverlay::kMouseHint[1], black(), onWhite()));
  EXPECT_EQ(pixelAt(frame.bitmap.get(), 794, 50), grey());
  EXPECT_EQ(pixelAt(frame.bitmap.get(), 795, 50), white());
  EXPECT_EQ(pixelAt(frame.bitmap.get(), 794, 45), white());
  EXPECT_EQ(pixelAt(frame.bitmap.get(), 794, 46), grey());
}

TEST(ViewOverlay, MarksAMissInRedOnItsRowOnly) {
  Frame frame;
  overlay().draw(frame.bitmap.get(), -800, 50, 1.0, 1.0);
  Rgb red = stored(230, 0, 0);
  // Column 1,200 lies at x 400; the second row spans y 100 to 149.
  EXPECT_EQ(pixelAt(frame.bitmap.get(), 400, 130), red);
  EXPECT_EQ(pixelAt(frame.bitmap.get(), 400, 90), stored(255, 255, 255));
  EXPECT_EQ(pixelAt(frame.bitmap.get(), 400, 160), stored(255, 255, 255));
  EXPECT_EQ(frame.count(red, 0, 40, 390, 599), 0);
}

// A wait of the first row over columns 300 to 349 (time 30 to 35): an orange
// line 2 pixels above the row's foot from the wait's first column to the end
// of its last, with a tick 3 pixels up at each end, placed by both scales;
// squeezed into less than a pixel it still shows as one tick. Nothing else
// is orange.
TEST(ViewOverlay, BracketsAWaitAlongItsRowsFoot) {
  const struct {
    double timeScale;
    double rowScale;
    int x;       // the chart's corner; y is 50
    int left;    // where column 300 lies
    int right;   // where the end of column 349 lies
    int foot;    // 2 pixels above the bottom of the first row
    int pixels;  // orange in all
  } cases[] = {{1.0, 1.0, -100, 200, 249, 98, 50 + 6},
               {2.0, 1.0, -500, 100, 199, 98, 100 + 6},
               {1.0, 2.0, -100, 200, 249, 148, 50 + 6},
               {0.01, 1.0, 100, 103, 103, 98, 1 + 3}};
  Rgb orange = stored(230, 120, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.timeScale << " x " << c.rowScale);
    Frame frame;
    overlay({{0, 300, 349}}).draw(frame.bitmap.get(), c.x, 50, c.timeScale, c.rowScale);
    for (int x : {c.left, (c.left + c.right) / 2, c.right}) EXPECT_EQ(pixelAt(frame.bitmap.get(), x, c.foot), orange);
    for (int x : {c.left, c.right}) EXPECT_EQ(pixelAt(frame.bitmap.get(), x, c.foot - 3), orange);
    EXPECT_EQ(pixelAt(frame.bitmap.get(), c.left - 1, c.foot), white());
    EXPECT_EQ(pixelAt(frame.bitmap.get(), c.right + 1, c.foot), white());
    EXPECT_EQ(pixelAt(frame.bitmap.get(), c.left, c.foot - 4), white());
    EXPECT_EQ(frame.count(orange, 0, 0, 799, 599), c.pixels);
  }
}

}  // namespace
