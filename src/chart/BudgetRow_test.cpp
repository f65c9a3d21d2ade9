// A budget's chart row: the level lines and label, and the 70-pixel capacity
// plot, step by step and pixel by pixel, on the 1000-pixel row of a 100-unit
// horizon.
#include <set>
#include <utility>

#include "chart/Chart.h"
#include "model/TaskKind.h"
#include "testing/PixelSupport.h"
#include "testing/TestSupport.h"

namespace {

class BudgetRowTest : public testing::Test {
 protected:
  // The budget of the only server of a set, whose computation time is
  // capacity, with its chart made: the row is the chart's second band.
  Budget* makeBudget(float capacity) {
    TaskSet set;
    set.horizonUnits = 100;
    TaskDefinition server;
    server.kind = TaskKind::kDeferrable;
    server.period = 5;
    server.computation = capacity;
    server.work = capacity;
    server.budget = set.budgetCount++;
    set.tasks.push_back(server);
    chart = std::make_unique<Chart>(set);
    budget = std::make_unique<Budget>(Chart::budgetOf(server));
    return budget.get();
  }

  std::unique_ptr<Chart> chart;
  std::unique_ptr<Budget> budget;
  Backdrop grid = [](int x, int) { return gridAt(x); };
};

// Outside the label, the empty row holds only the grey full-capacity line
// (y 39) and zero line (y 69), each from x 1 to the right edge, over the grid.
TEST_F(BudgetRowTest, EmptyRowHasLabelAndLevelLines) {
  makeBudget(2.0f);
  BITMAP* row = chart->budgetRows[0].get();
  ASSERT_EQ(row->w, 1000);
  ASSERT_EQ(row->h, 70);
  const std::string label = "Budget(1.9)";
  EXPECT_TRUE(showsText(row, 5, 5, label, black(), grid));
  const Rgb grey = stored(200, 200, 200);
  int labelRight = 5 + text_length(font, label.c_str());
  for (int x = 0; x < row->w; ++x) {
    for (int y = 0; y < row->h; ++y) {
      if (x >= 5 && x < labelRight && y >= 5 && y < 13) continue;
      bool level = (y == 39 || y == 69) && x >= 1;
      ASSERT_EQ(pixelAt(row, x, y), level ? grey : gridAt(x)) << "at (" << x << ", " << y << ")";
    }
  }
}

TEST_F(BudgetRowTest, LabelsOfAnyLength) {
  const std::pair<float, const char*> cases[] = {
      {0.5f, "Budget(0.4)"}, {2.0f, "Budget(1.9)"}, {1e30f, "Budget(1000000015047466219876688855040.0)"}};
  for (const auto& [capacity, label] : cases) {
    makeBudget(capacity);
    EXPECT_TRUE(showsText(chart->budgetRows[0].get(), 5, 5, label, black(), grid));
  }
}

using Pixels = std::set<std::pair<int, int>>;

// The pixels from (x, from) to (x, to), both included.
Pixels column(int x, int from, int to) {
  Pixels pixels;
  for (int y = from; y <= to; ++y) pixels.insert({x, y});
  return pixels;
}

Pixels operator+(Pixels a, const Pixels& b) {
  a.insert(b.begin(), b.end());
  return a;
}

enum class Event { kNone, kReplenishAll, kConsumeAll };

struct PlotCase {
  const char* what;
  float capacity;   // the server's computation time
  int stepsBefore;  // consumes plotted at earlier ticks
  int stepsNow;     // consumes in this tick, before the event
  Event event;
  float clock;      // the tick's time
  Pixels drawn;     // every pixel that the plot step colours
};

// One plot step: y = 69 - trunc(level / capacity x 30), so a full budget
// plots at 39 and an empty one at 69; the step spans the column before the
// tick's and the tick's own; a full replenishment or a discard is drawn as a
// horizontal then vertical line, anything else as one sloped line.
TEST_F(BudgetRowTest, PlotSteps) {
  const PlotCase cases[] = {
      {"full level at the first tick: the part at x -1 is clipped", 5.0f, 0, 0, Event::kNone, 0.0f, {{0, 39}}},
      {"first consume at the first tick", 5.0f, 0, 1, Event::kNone, 0.0f, {{0, 40}}},
      {"full replenishment from empty: vertical step 69 up to 39", 2.0f, 19, 0, Event::kReplenishAll, 2.5f,
       Pixels{{24, 69}} + column(25, 39, 69)},
      {"discard of a full budget: vertical step 39 down to 69", 2.0f, 0, 0, Event::kConsumeAll, 2.5f,
       Pixels{{24, 39}} + column(25, 39, 69)},
      {"discard of an empty budget: flat step", 2.0f, 19, 0, Event::kConsumeAll, 2.5f, {{24, 69}, {25, 69}}},
      {"a tiny negative residue plots on the zero line", 2.0f, 18, 1, Event::kNone, 2.5f, {{24, 68}, {25, 69}}},
      {"a level of -0.1 plots at y 72, clipped below the row", 1.0f, 9, 1, Event::kNone, 2.5f, {{24, 69}}},
  };
  const Rgb plot = stored(255, 0, 0);
  for (const PlotCase& c : cases) {
    SCOPED_TRACE(c.what);
    Budget* budget = makeBudget(c.capacity);
    for (int i = 0; i < c.stepsBefore; ++i) budget->consume();
    Time previous = budget->level;
    for (int i = 0; i < c.stepsNow; ++i) budget->consume();
    if (c.event == Event::kReplenishAll) budget->replenishAll();
    if (c.event == Event::kConsumeAll) budget->consumeAll();
    BITMAP* row = chart->budgetRows[0].get();
    BitmapPtr before = createBitmap(row->w, row->h);
    blit(row, before.get(), 0, 0, 0, 0, row->w, row->h);

    chart->drawBudgetStep(row, static_cast<int>(Clock::tickIndex(c.clock)), previous, budget->level,
                          budget->jumped(), budget->capacity, makecol(255, 0, 0));

    Pixels changed;
    for (int x = 0; x < row->w; ++x) {
      for (int y = 0; y < row->h; ++y) {
        Rgb now = pixelAt(row, x, y);
        if (now != pixelAt(before.get(), x, y)) {
          EXPECT_EQ(now, plot) << "at (" << x << ", " << y << ")";
          changed.insert({x, y});
        }
      }
    }
    EXPECT_EQ(changed, c.drawn);
  }
}

}  // namespace
