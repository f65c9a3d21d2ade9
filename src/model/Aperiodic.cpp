#include "model/Aperiodic.h"

Aperiodic::Aperiodic(Time arrival, Time execution, int color)
    : arrival(arrival), execution(execution), color(color) {}

Time Aperiodic::getResponseTime() const {
  if (finish < 0.0 || start < 0.0) return 0.0;
  return finish - start;
}
