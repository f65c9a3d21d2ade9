#include "Budget.h"

#include "Format.h"
#include "TimeLine.h"

namespace {
const int kPlotHeight = 30;  // pixels that stand for the whole capacity
}  // namespace

Budget::Budget(TimeLine* timeLine, const std::string& name, Time capacity)
    : timeLine(timeLine), capacity(capacity - Clock::tick()), level(this->capacity), previousLevel(level), name(name) {}

Budget::~Budget() = default;

void Budget::make() {
  bitmap = createBitmap(timeLine->timeSize * 10, kRowHeight);
  BITMAP* row = bitmap.get();
  int magenta = makecol(255, 0, 255);
  int grey = makecol(200, 200, 200);
  clear_to_color(row, magenta);
  line(row, 1, row->h - 31, row->w, row->h - 31, grey);
  line(row, 1, row->h - 1, row->w, row->h - 1, grey);
  textout_ex(row, font, format("%s(%.1f)", name.c_str(), Clock::toUnits(capacity)).c_str(), 5, 5, makecol(0, 0, 0), magenta);
}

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
  BITMAP* row = bitmap.get();
  int yPrevious = row->h - 1 - static_cast<int>(previousLevel / capacity * kPlotHeight);
  int yNow = row->h - 1 - static_cast<int>(level / capacity * kPlotHeight);
  int x = static_cast<int>(Clock::tickIndex(timeLine->currentTime));
  int xPrevious = x - 1;
  if (replenishedAll || consumedAll) {
    replenishedAll = false;
    consumedAll = false;
    drawStep(row, xPrevious, yPrevious, yPrevious, color);
    drawColumn(row, x, yPrevious, yNow, color);
  } else {
    drawStep(row, xPrevious, yPrevious, yNow, color);
  }
  previousLevel = level;
}
