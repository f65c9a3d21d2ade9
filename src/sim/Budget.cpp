#include "sim/Budget.h"

#include <algorithm>

#include "base/Format.h"
#include "sim/TimeLine.h"

namespace {
const int kPlotHeight = 30;  // pixels that stand for the whole capacity
}  // namespace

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

void Budget::plot() {
  BITMAP* row = bitmap.get();
  int yPrevious = row->h - 1 - static_cast<int>(previousLevel / capacity * kPlotHeight);
  int yNow = row->h - 1 - static_cast<int>(level / capacity * kPlotHeight);
  int x = static_cast<int>(Clock::tickIndex(timeLine->currentTime));
  int xPrevious = x - 1;
  if (replenishedAll || consumedAll) {
    drawStep(row, xPrevious, yPrevious, yPrevious, color);
    drawColumn(row, x, yPrevious, yNow, color);
  } else {
    drawStep(row, xPrevious, yPrevious, yNow, color);
  }
  if (color == timeLine->transparentColor) {
    timeLine->showGridThrough(row, xPrevious, std::min(yPrevious, yNow), x, std::max(yPrevious, yNow));
  }
}
