/*
 * Response time is finish minus start, or 0 while either is still negative.
 */
#include "Aperiodic.h"

Aperiodic::Aperiodic(double arrival, double execution, int color)
    : arrival(arrival), execution(execution), color(color) {}

double Aperiodic::getResponseTime() const {
  if (finish < 0.0 || start < 0.0) return 0.0;
  return finish - start;
}
