/*
 * An aperiodic request; its response time is 0 while start or finish is negative.
 */
#include "model/Aperiodic.h"

Aperiodic::Aperiodic(Time arrival, Time execution, FileColor rgb)
    : arrival(arrival), execution(execution), rgb(rgb) {}

Time Aperiodic::getResponseTime() const {
  if (finish < 0.0 || start < 0.0) return 0.0;
  return finish - start;
}
