#include "analysis/Analysis.h"

#include <cmath>

#include "base/Signals.h"

float totalUtilisation(const PeriodsAndComputations& tasks) {
  float utilisation = 0.0f;
  for (const auto& [period, computation] : tasks) {
    utilisation = static_cast<float>(utilisation + static_cast<double>(computation) / period);
  }
  return utilisation;
}

float responseTimeBound(const PeriodsAndComputations& tasks, std::size_t i) {
  const auto& [period, computation] = tasks[i];
  float w = computation;
  float previous;
  do {
    throwIfStopped();
    previous = w;
    w = computation;
    for (std::size_t j = 0; j < i; ++j) {
      const auto& [higherPeriod, higherComputation] = tasks[j];
      w = static_cast<float>(w + higherComputation * std::ceil(static_cast<double>(previous) / higherPeriod));
    }
  } while (w != previous && !(w > period));
  return w;
}

float utilisationBound(std::size_t taskCount) {
  // With no tasks the bound is not a number, printed as "nan".
  if (taskCount == 0) return NAN;
  double n = static_cast<double>(taskCount);
  return static_cast<float>(n * (std::pow(2.0, 1.0 / n) - 1.0));
}

void testUtilisation(Analysis& analysis, const PeriodsAndComputations& tasks) {
  analysis.utilisation = totalUtilisation(tasks);
  analysis.bound = utilisationBound(tasks.size());
  analysis.utilisationAccepted = analysis.utilisation < analysis.bound;
}

void testResponseTime(Analysis& analysis, const PeriodsAndComputations& tasks, std::size_t i) {
  float w = responseTimeBound(tasks, i);
  bool passes = w <= tasks[i].first;
  analysis.responseTimeBounds.push_back(w);
  analysis.schedulable.push_back(passes);
  analysis.responseTimeAccepted = analysis.responseTimeAccepted && passes;
}

Analysis analyse(const PeriodsAndComputations& periodAndComputation) {
  Analysis result;
  testUtilisation(result, periodAndComputation);
  for (std::size_t i = 0; i < periodAndComputation.size(); ++i) testResponseTime(result, periodAndComputation, i);
  return result;
}
