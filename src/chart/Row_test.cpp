// Task rows, pixel by pixel: time and period marks, request markers and
// labels, titles and the execution mark, over the grid of the chart whose
// band they are. Each row is the chart of a one-task set made by hand, so
// that short horizons (below the 100 units a task-set file always gets) can
// be drawn.
#include <algorithm>
#include <cfloat>

#include "base/SortByExchange.h"
#include "chart/Chart.h"
#include "model/TaskKind.h"
#include "testing/PixelSupport.h"
#include "testing/TestSupport.h"

namespace {

struct RequestSpec {
  float arrival;
  float execution;
  Rgb colour;
};

class RowTest : public testing::Test {
 protected:
  // The only task of a set, of the kind, on a horizon of the given units,
  // with its chart made: the row is the chart's top band.
  const TaskDefinition& makeRow(int kind, int period, float computation, int horizon,
                          const std::vector<RequestSpec>& requests = {}, int offset = 0, int deadline = 0) {
    set = TaskSet{};
    set.horizonUnits = horizon;
    TaskDefinition task;
    task.kind = kind;
    task.period = period;
    task.computation = computation;
    task.work = Clock::fromNumber(computation, "");
    task.rgb = FileColor{255, 0, 0};
    task.offset = offset;
    task.deadline = deadline > 0 ? deadline : period;
    task.deadlineGiven = deadline > 0;
    if (kind != TaskKind::kPeriodic) task.budget = set.budgetCount++;
    for (const RequestSpec& request : requests) {
      task.requests.push_back(
          Request{request.arrival, request.execution, FileColor{request.colour.r, request.colour.g, request.colour.b}});
    }
    sortByExchange(task.requests, [](const Request& request) { return request.arrival; });
    set.tasks.push_back(task);
    chart = std::make_unique<Chart>(set);
    return set.tasks[0];
  }

  TaskSet set;
  std::unique_ptr<Chart> chart;
  Backdrop grid = [](int x, int) { return gridAt(x); };
};

struct MarkCase {
  const char* what;
  int kind;
  int period;
  int horizon;
  std::vector<int> tallColumns;  // the 20-pixel period marks
  int offset = 0;                // the first release
};

// Below the title (rows 13 to 49) a row without requests holds only the
// baseline, a 3-pixel time mark at every whole unit and the period marks; the
// grid shows everywhere else.
TEST_F(RowTest, TimeAndPeriodMarks) {
  const MarkCase cases[] = {
      {"periodic, period 4 on 12 units", TaskKind::kPeriodic, 4, 12, {40, 80}},
      {"simple sporadic server: short marks only", TaskKind::kSimpleSporadic, 4, 12, {}},
      {"deferrable server", TaskKind::kDeferrable, 4, 12, {40, 80}},
      {"polling server", TaskKind::kPolling, 3, 12, {30, 60, 90}},
      {"period equal to the horizon", TaskKind::kPeriodic, 12, 12, {}},
      {"period beyond the horizon", TaskKind::kPeriodic, 20, 12, {}},
      {"offset 2: releases at 2, 6 and 10", TaskKind::kPeriodic, 4, 12, {20, 60, 100}, 2},
      {"offset beyond the horizon", TaskKind::kPeriodic, 4, 12, {}, 12},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.what);
    makeRow(c.kind, c.period, 1.0f, c.horizon, {}, c.offset);
    BITMAP* row = chart->taskRows[0].get();
    ASSERT_EQ(row->w, 10 * c.horizon);  // so nothing lies at x = 10 x horizon
    ASSERT_EQ(row->h, 50);
    for (int x = 0; x < row->w; ++x) {
      bool tall = std::find(c.tallColumns.begin(), c.tallColumns.end(), x) != c.tallColumns.end();
      for (int y = 13; y < row->h; ++y) {
        bool marked = y == 49 || (x % 10 == 0 && (y >= 47 || (tall && y >= 30)));
        ASSERT_EQ(pixelAt(row, x, y), marked ? black() : gridAt(x)) << "at (" << x << ", " << y << ")";
      }
    }
  }
}

// A task with a deadline attribute has a T in its colour at each absolute
// deadline within the horizon: a 5-pixel bar at row 20 and a stem down to
// row 29. Deadline 3 of period 4 from offset 1 on 13 units: 4, 8 and 12.
TEST_F(RowTest, DeadlineMarks) {
  makeRow(TaskKind::kPeriodic, 4, 1.0f, 13, {}, 1, 3);
  BITMAP* row = chart->taskRows[0].get();
  const Rgb red = stored(255, 0, 0);
  for (int x = 0; x < row->w; ++x) {
    for (int y = 13; y < 30; ++y) {
      bool stem = x % 40 == 0 && x > 0 && y >= 20;
      bool bar = y == 20 && (x + 2) % 40 <= 4 && x > 2;
      ASSERT_EQ(pixelAt(row, x, y) == red, stem || bar) << "at (" << x << ", " << y << ")";
    }
  }
}

// Arrivals 1.0, 1.5 and 9.0 (given out of order): markers at x 10, 10 and
// 90, truncated before scaling. The first label sits at y 15 with its marker
// up to y 25, the second at y 25 with its marker up to y 35, the third at
// y 15 again; the second label's box hides the first marker in rows 25 to 32,
// where the grid shows.
TEST_F(RowTest, RequestMarkersAndLabelsAlternate) {
  const Rgb first = stored(255, 0, 0);
  const Rgb second = stored(0, 0, 255);
  const Rgb third = stored(0, 255, 0);
  makeRow(TaskKind::kPolling, 5, 1.0f, 20, {{9.0f, 1.5f, third}, {1.0f, 0.5f, first}, {1.5f, 2.0f, second}});
  BITMAP* row = chart->taskRows[0].get();

  EXPECT_TRUE(showsText(row, 10, 15, "A:1.0,0.5", first, grid));
  EXPECT_TRUE(showsText(row, 10, 25, "A:1.5,2.0", second, grid));
  EXPECT_TRUE(showsText(row, 90, 15, "A:9.0,1.5", third, grid));
  for (int y = 23; y <= 24; ++y) EXPECT_EQ(pixelAt(row, 10, y), gridAt(10)) << "above the first marker, y " << y;
  for (int y = 33; y <= 34; ++y) EXPECT_EQ(pixelAt(row, 10, y), first) << "first marker below the box, y " << y;
  for (int y = 35; y <= 49; ++y) EXPECT_EQ(pixelAt(row, 10, y), second) << "second marker, y " << y;
  for (int y = 23; y <= 24; ++y) EXPECT_EQ(pixelAt(row, 90, y), gridAt(90)) << "above the third marker, y " << y;
  for (int y = 25; y <= 49; ++y) EXPECT_EQ(pixelAt(row, 90, y), third) << "third marker, y " << y;
}

struct TitleCase {
  int kind;
  int period;
  float computation;
  const char* title;
};

TEST_F(RowTest, Titles) {
  const TitleCase cases[] = {
      {TaskKind::kPeriodic, 5, 1.0f, "T(5, 1.0)"},
      {TaskKind::kSimpleSporadic, 8, 2.5f, "SS(8, 2.5)"},
      {TaskKind::kDeferrable, 10, 0.25f, "DS(10, 0.2)"},  // 0.25 is exact: rounds to even
      {TaskKind::kPolling, 25, 1.5f, "PS(25, 1.5)"},
      // Far longer than any fixed buffer of a few dozen characters; cut at the row's edge.
      {TaskKind::kPeriodic, 5, 1e30f, "T(5, 1000000015047466219876688855040.0)"},
      {TaskKind::kPeriodic, 5, FLT_MAX, "T(5, 340282346638528859811704183484516925440.0)"},
  };
  for (const TitleCase& c : cases) {
    SCOPED_TRACE(c.title);
    makeRow(c.kind, c.period, c.computation, 12);
    EXPECT_TRUE(showsText(chart->taskRows[0].get(), 5, 5, c.title, black(), grid));
  }
}

TEST_F(RowTest, HugeRequestValuesAreDrawnWhole) {
  const Rgb red = stored(255, 0, 0);
  const Rgb blue = stored(0, 0, 255);
  makeRow(TaskKind::kPolling, 5, 1.0f, 100, {{1.0f, 1e30f, red}, {1e30f, 1.0f, blue}});
  BITMAP* row = chart->taskRows[0].get();
  EXPECT_TRUE(showsText(row, 10, 15, "A:1.0,1000000015047466219876688855040.0", red, grid));
  // The second request arrives far beyond the horizon: no marker, no label.
  for (int x = 0; x < row->w; ++x) {
    for (int y = 0; y < row->h; ++y) ASSERT_NE(pixelAt(row, x, y), blue) << "at (" << x << ", " << y << ")";
  }
}

// A tick of a run draws rows 40 to 48 of its column in the task's colour,
// over the time mark, and leaves the baseline.
TEST_F(RowTest, ExecutionMarkSpansRows40To48) {
  const TaskDefinition& task = makeRow(TaskKind::kPeriodic, 4, 1.0f, 12);
  chart->drawExecutionMarks(0, task, {Schedule::Run{10, 11, 1.0f, Clock::afterTick(1.0f), -1}});  // tick index 10, a time-mark column
  BITMAP* row = chart->taskRows[0].get();
  EXPECT_EQ(pixelAt(row, 10, 39), gridAt(10));
  for (int y = 40; y <= 48; ++y) EXPECT_EQ(pixelAt(row, 10, y), stored(255, 0, 0)) << "y " << y;
  EXPECT_EQ(pixelAt(row, 10, 49), black());
  EXPECT_EQ(pixelAt(row, 9, 44), gridAt(9));
  EXPECT_EQ(pixelAt(row, 11, 44), gridAt(11));
}

// The columns of a run are those of its ticks' clocks: from 9.3999996 the
// clock steps to 9.5, so column 94 stays unmarked between 93 and 95; a
// server's run takes the colour of the request it serves.
TEST_F(RowTest, RunMarksTheColumnsItsClocksGive) {
  const TaskDefinition& task = makeRow(TaskKind::kDeferrable, 4, 1.0f, 12, {{9.0f, 1.0f, {0, 0, 255}}});
  chart->drawExecutionMarks(0, task, {Schedule::Run{93, 96, 9.3999996f, 9.7000008f, 0}});
  BITMAP* row = chart->taskRows[0].get();
  for (int x : {93, 95, 96}) EXPECT_EQ(pixelAt(row, x, 44), stored(0, 0, 255)) << "x " << x;
  for (int x : {92, 94, 97}) EXPECT_EQ(pixelAt(row, x, 44), gridAt(x)) << "x " << x;
}

}  // namespace
