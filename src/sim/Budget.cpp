#include "sim/Budget.h"

#include <algorithm>

#include "base/Format.h"

Budget::Budget(const std::string& name, Time capacity)
    : capacity(capacity - Clock::tick()), level(this->capacity), name(name) {}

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
