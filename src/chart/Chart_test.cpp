// The chart: rows stacked from the top in bands of it, budgets under the
// tasks, the time grid behind them, the axis and its numbers at the bottom;
// and the refusal of charts too large to hold.
#include <climits>

#include "base/Format.h"
#include "chart/Chart.h"
#include "testing/PixelSupport.h"
#include "testing/TestSupport.h"

namespace {

class ChartTest : public testing::Test {
 protected:
  ScratchDirectory scratch;
};

// Two periodic tasks and a deferrable server of capacity 2 on the 100-unit
// horizon: three task rows, one budget row, H = 3 x 50 + 70 + 30 = 250.
const char* kThreeRowsAndABudget =
    "deferrable_server 20 2 0 255 0\n"
    "periodic 10 2 0 0 255\n"
    "periodic 5 1 255 0 0\n";

TEST_F(ChartTest, RowsStackOverGridAxisAndNumbers) {
  std::unique_ptr<LoadedSet> loaded = loadTaskSet("chart", kThreeRowsAndABudget);
  Chart drawn(loaded->taskSet);
  BITMAP* chart = drawn.bitmap.get();
  ASSERT_EQ(chart->w, 1000);
  ASSERT_EQ(chart->h, 250);

  // A label's box is transparent in the chart: the grid shows through it.
  Backdrop grid = [](int x, int) { return gridAt(x); };
  // Task rows at y 0, 50 and 100 in priority order, the budget at 150.
  EXPECT_TRUE(showsText(chart, 5, 5, "T(5, 1.0)", black(), grid));
  EXPECT_TRUE(showsText(chart, 5, 55, "T(10, 2.0)", black(), grid));
  EXPECT_TRUE(showsText(chart, 5, 105, "DS(20, 2.0)", black(), grid));
  EXPECT_TRUE(showsText(chart, 5, 155, "Budget(1.9)", black(), grid));
  for (int x = 0; x < chart->w; ++x) {
    for (int baseline : {49, 99, 149}) ASSERT_EQ(pixelAt(chart, x, baseline), black()) << "x " << x;
    for (int level : {189, 219}) {
      // The budget's level lines start at x 1: the chart's black line shows at x 0.
      ASSERT_EQ(pixelAt(chart, x, level), x == 0 ? black() : stored(200, 200, 200)) << "x " << x;
    }
  }

  // The grid shows through wherever a row is transparent, and fills the gap.
  for (int x = 0; x < chart->w; ++x) {
    for (int y : {20, 70, 120, 170, 200}) ASSERT_EQ(pixelAt(chart, x, y), gridAt(x)) << "at (" << x << ", " << y << ")";
    for (int y = 220; y <= 229; ++y) ASSERT_EQ(pixelAt(chart, x, y), gridAt(x)) << "at (" << x << ", " << y << ")";
    ASSERT_EQ(pixelAt(chart, x, 230), black()) << "axis at x " << x;
    for (int y = 231; y <= 234; ++y) ASSERT_EQ(pixelAt(chart, x, y), magenta()) << "at (" << x << ", " << y << ")";
    for (int y = 243; y <= 249; ++y) ASSERT_EQ(pixelAt(chart, x, y), magenta()) << "at (" << x << ", " << y << ")";
  }

  // Numbers 5 to 95, centred on their lines, in rows 235 to 242; nothing
  // else in those rows (no 0, no 100).
  EXPECT_TRUE(showsText(chart, 46, 235, "5", black()));
  EXPECT_TRUE(showsText(chart, 92, 235, "10", black()));
  std::vector<bool> underNumber(chart->w, false);
  for (int t = 5; t < 100; t += 5) {
    std::string number = std::to_string(t);
    int left = 10 * t - 4 * static_cast<int>(number.size());
    EXPECT_TRUE(showsText(chart, left, 235, number, black()));
    for (int x = left; x < left + 8 * static_cast<int>(number.size()); ++x) underNumber[x] = true;
  }
  for (int x = 0; x < chart->w; ++x) {
    if (underNumber[x]) continue;
    for (int y = 235; y <= 242; ++y) ASSERT_EQ(pixelAt(chart, x, y), magenta()) << "at (" << x << ", " << y << ")";
  }
}

struct SizeCase {
  const char* taskSet;
  int width;
  int height;
};

TEST_F(ChartTest, SizeFollowsHorizonAndRows) {
  const SizeCase cases[] = {
      {"periodic 5 1 0 0 0\n", 1000, 80},
      {"periodic 5 1 0 0 0\nperiodic 8 1 0 0 0\nperiodic 10 1 0 0 0\n", 1000, 180},
      {kThreeRowsAndABudget, 1000, 250},
      {"pooling_server 5 1 0 0 0\nperiodic 5 1 0 0 0\nsimple_sporadic_server 10 1 0 0 0\n", 1000, 320},
      {"periodic 250 1 0 0 0\n", 2500, 80},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.taskSet);
    std::unique_ptr<LoadedSet> loaded = loadTaskSet("chart", c.taskSet);
    Chart drawn(loaded->taskSet);
    EXPECT_EQ(drawn.bitmap->w, c.width);
    EXPECT_EQ(drawn.bitmap->h, c.height);
  }
}

// Each row is a band of the chart: what a row draws, even far beyond its
// edges, stays within its band.
TEST_F(ChartTest, RowsAreBandsThatClipTheirDrawing) {
  std::unique_ptr<LoadedSet> loaded = loadTaskSet("chart", kThreeRowsAndABudget);
  Chart drawn(loaded->taskSet);
  BITMAP* chart = drawn.bitmap.get();
  BitmapPtr before = createBitmap(chart->w, chart->h);
  blit(chart, before.get(), 0, 0, 0, 0, chart->w, chart->h);
  BITMAP* middle = drawn.taskRows[1].get();
  ASSERT_EQ(middle->h, 50);
  line(middle, 300, -1000, 300, 1000, makecol(255, 0, 0));
  drawColumn(middle, 310, -1000, 1000, makecol(255, 0, 0));
  for (int y = 0; y < chart->h; ++y) {
    for (int x : {300, 310}) {
      Rgb expected = y >= 50 && y < 100 ? stored(255, 0, 0) : pixelAt(before.get(), x, y);
      ASSERT_EQ(pixelAt(chart, x, y), expected) << "at (" << x << ", " << y << ")";
    }
  }
}

struct ChartSizeCase {
  const char* what;
  int horizonUnits;
  std::size_t taskRows;
  std::size_t budgetRows;
  long long memoryLimit;
  std::string problem;  // empty when the chart can be held
};

// Every bitmap is 2 bytes a pixel. The chart, one Allegro bitmap, must stay
// below 2^31 bytes; the rows are bands of it and saving makes no copy, so the
// chart and the viewer's window buffer and help bar (800 x 640 pixels,
// 1,024,000 bytes) together may not pass the memory limit.
TEST(ChartSizeProblem, RefusesWhatCannotBeHeld) {
  const long long kNoLimit = LLONG_MAX;
  const ChartSizeCase cases[] = {
      {"shortest horizon", 100, 3, 1, kNoLimit, ""},
      // 1 row: 10 T x 80 x 2 = 1600 T bytes; 1342177 x 1600 = 2147483200 < 2^31.
      {"chart just below 2^31 bytes", 1342177, 1, 0, kNoLimit, ""},
      {"chart just at or above 2^31 bytes", 1342178, 1, 0, kNoLimit,
       "horizon 1342178 needs a chart of 13421780 x 80 pixels, 2147484800 bytes in one bitmap; a bitmap must stay "
       "below 2147483648 bytes"},
      {"two primes as periods", 99400891, 2, 0, kNoLimit,
       "horizon 99400891 needs a chart of 994008910 x 130 pixels, 258442316600 bytes in one bitmap; a bitmap must "
       "stay below 2147483648 bytes"},
      // chart 1000 x 250 x 2 = 500000, viewer 1024000: 1524000 bytes.
      {"all bitmaps exactly at the limit", 100, 3, 1, 1524000, ""},
      {"all bitmaps one byte over the limit", 100, 3, 1, 1523999,
       "horizon 100 needs a chart of 1000 x 250 pixels and 1524000 bytes of bitmaps in all, more than the limit of "
       "1523999 bytes (half of this machine's memory)"},
      // 1342177 x 80 x 2 = 2147483200 + 1024000: the largest chart, held in 2148507200 bytes.
      {"largest chart within a limit of its bytes and the viewer's", 1342177, 1, 0, 2148507200LL, ""},
  };
  for (const ChartSizeCase& c : cases) {
    EXPECT_EQ(Chart::sizeProblem(c.horizonUnits, c.taskRows, c.budgetRows, c.memoryLimit), c.problem) << c.what;
  }
}

// The 16-bit chart stores every colour from 248 0 248 to 255 3 255 as its
// transparent colour, so a record in one of them is drawn with green 4, and
// the reader warns at the record: a server (and so its budget plot) and its
// request. The colour as written is kept.
TEST(ChartColours, NoneIsTheTransparentColour) {
  const struct {
    int red, green, blue;
    int drawnGreen;
  } cases[] = {
      {255, 0, 255, 4}, {250, 2, 250, 4}, {248, 3, 248, 4},  // stored as the transparent colour
      {247, 3, 248, 3}, {248, 4, 248, 4}, {255, 0, 247, 0},  // one step away: drawn as written
  };
  for (const auto& c : cases) {
    std::string colour = format("%d %d %d", c.red, c.green, c.blue);
    SCOPED_TRACE(colour);
    ScratchDirectory scratch;
    testing::internal::CaptureStderr();
    auto loaded = loadTaskSet("set", "deferrable_server 5 1 " + colour + "\naperiodic 1 1 " + colour + "\n");
    std::string warnings = testing::internal::GetCapturedStderr();
    bool replaced = c.drawnGreen != c.green;
    EXPECT_EQ(warnings.find("set.in:1:23: warning: the colour " + colour) != std::string::npos, replaced) << warnings;
    EXPECT_EQ(warnings.find("set.in:2:15: warning: the colour " + colour) != std::string::npos, replaced) << warnings;
    const TaskDefinition& server = loaded->taskSet.tasks[0];
    for (FileColor rgb : {server.rgb, server.requests[0].rgb}) {
      EXPECT_EQ(rgb.green, c.green);
      EXPECT_EQ(Chart::colorOf(rgb), makecol(c.red, c.drawnGreen, c.blue));
      EXPECT_NE(Chart::colorOf(rgb), makecol(255, 0, 255));
    }
  }
}

}  // namespace

namespace {

// The classic inversion without a protocol, on the exact clock: L (the
// third row, y 100 to 149) runs holding S from 1 to 3 and from 7 to 8, in
// S's colour over the marks' rows 140 to 148, and in its own colour
// elsewhere; H (the first row) waits for S from 2 to 8, a line one pixel
// high at row 44 in H's colour with nothing above or below it.
TEST_F(ChartTest, LockedExecutionAndWaitsAreDrawn) {
  ExactClockScope exact;
  Transcript silent(true);
  TaskSet set = TaskSetReader::readText("set.in", kClassicInversion, silent);
  Simulator simulator(set, silent);
  simulator.run();
  Chart drawn(set);
  drawn.drawRecord(set, simulator.schedule);
  BITMAP* chart = drawn.bitmap.get();
  const struct {
    int x;
    Rgb low;  // L's marks at rows 140 to 148
  } lowColumns[] = {{5, stored(0, 0, 255)}, {15, stored(160, 160, 255)}, {25, stored(160, 160, 255)},
                    {75, stored(160, 160, 255)}, {105, stored(0, 0, 255)}};
  for (const auto& c : lowColumns) {
    for (int y = 140; y <= 148; ++y) ASSERT_EQ(pixelAt(chart, c.x, y), c.low) << "at (" << c.x << ", " << y << ")";
  }
  for (int x = 20; x < 80; ++x) {
    ASSERT_EQ(pixelAt(chart, x, 44), stored(255, 0, 0)) << "x " << x;
    ASSERT_NE(pixelAt(chart, x, 43), stored(255, 0, 0)) << "x " << x;
    ASSERT_NE(pixelAt(chart, x, 45), stored(255, 0, 0)) << "x " << x;
  }
  for (int x : {19, 80}) EXPECT_NE(pixelAt(chart, x, 44), stored(255, 0, 0)) << "x " << x;
  // H runs with S held from 8 to 9 (its section's colour), then without.
  EXPECT_EQ(pixelAt(chart, 85, 44), stored(255, 160, 160));
  EXPECT_EQ(pixelAt(chart, 95, 44), stored(255, 0, 0));
}

}  // namespace
