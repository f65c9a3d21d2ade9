/*
 * A server's budget, counted in ticks. consume and replenish move the level by one tick within
 * zero and capacity, while the All forms jump and set a flag. run, called each tick, plots the
 * change since the last tick, then clears the flags and keeps the level for the next plot. Without
 * make there is no bitmap, and run only updates that state.
 */
#include "Budget.h"

#include "Format.h"
#include "TimeLine.h"

namespace {
const int kPlotHeight = 30;  // pixels that stand for the whole capacity
}  // namespace

// Capacity is kept one tick short of the given value: 2.0 on a 0.1 tick becomes 1.9.
Budget::Budget(TimeLine* timeLine, const std::string& name, Time capacity)
    : timeLine(timeLine), capacity(capacity - Clock::tick()), level(this->capacity), previousLevel(level), name(name) {}

Budget::~Budget() = default;

void Budget::make(BITMAP* chart, int top) {
  bitmap = createBand(chart, top, kRowHeight);
  BITMAP* row = bitmap.get();
  int grey = makecol(200, 200, 200);
  line(row, 1, row->h - 31, row->w, row->h - 31, grey);
  line(row, 1, row->h - 1, row->w, row->h - 1, grey);
  timeLine->textOnRow(row, title(), 5, 5, makecol(0, 0, 0));
}

std::string Budget::title() const { return format("%s(%.1f)", name.c_str(), Clock::toUnits(capacity)); }

void Budget::consume() {
  if (level > 0.0) level = level - Clock::tick();
}

void Budget::consumeAll() {
  level = 0.0;
  consumedAll = true;
}

void Budget::replenish() {
  if (capacity > level) level = level + Clock::tick();
}

void Budget::replenishAll() {
  level = capacity;
  replenishedAll = true;
}

bool Budget::exhausted() const { return level <= 0.0; }

void Budget::run() {
  if (bitmap) plot();
  replenishedAll = false;
  consumedAll = false;
  previousLevel = level;
}

// The height of a level in the plot. A budget that keeps nothing (capacity
// 0.1 on the exact clock) stays on the zero line.
int Budget::plotY(Time plotted) const {
  int bottom = bitmap->h - 1;
  if (capacity <= 0.0) return bottom;
  // For example, level 0.95 of capacity 1.9 sits 15 pixels above the bottom.
  return bottom - static_cast<int>(plotted / capacity * kPlotHeight);
}

void Budget::plot() {
  BITMAP* row = bitmap.get();
  int yPrevious = plotY(previousLevel);
  int yNow = plotY(level);
  int x = static_cast<int>(Clock::tickIndex(timeLine->currentTime));
  int xPrevious = x - 1;
  // A jump is drawn as a flat step followed by a vertical column at the current tick.
  if (replenishedAll || consumedAll) {
    drawStep(row, xPrevious, yPrevious, yPrevious, color);
    drawColumn(row, x, yPrevious, yNow, color);
  } else {
    drawStep(row, xPrevious, yPrevious, yNow, color);
  }
}
