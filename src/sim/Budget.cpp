#include "sim/Budget.h"

#include <algorithm>

#include "base/Format.h"

// The drifting clock's budget has always kept a tick less than the capacity;
// the exact clock's is the textbook's, the whole capacity.
Budget::Budget(const std::string& name, Time capacity)
    : capacity(Clock::isExact() ? capacity : capacity - Clock::tick()), level(this->capacity), name(name) {}

Budget::~Budget() = default;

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

void Budget::endTick() {
  replenishedAll = false;
  consumedAll = false;
}
