/*
 * Judges a generated task set after ordering it by period, three ways: the utilisation bound test,
 * the response-time iteration, and simulateExactly, which reruns that iteration and reports -1
 * missed jobs. Every computation passes through computationAsRead first, so the verdicts are those
 * of the set as written.
 */
#include "ExperimentJudge.h"

#include <algorithm>
#include <cmath>

#include "SortByExchange.h"

std::vector<GeneratedTask> inPriorityOrder(const std::vector<GeneratedTask>& tasks) {
  std::vector<GeneratedTask> ordered = tasks;
  sortByExchange(ordered, [](const GeneratedTask& task) { return task.period; });
  return ordered;
}

float computationAsRead(const GeneratedTask& task) {
  // Both this division and the reader's strtof round the same tenth to the
  // nearest float.
  return static_cast<float>(std::llround(task.computation * 10.0)) / 10.0f;
}

bool utilisationAccepted(const std::vector<GeneratedTask>& ordered) {
  float utilisation = 0.0f;
  for (const GeneratedTask& task : ordered) {
    // Each partial sum is rounded back to float, so the total follows a float accumulation.
    utilisation = static_cast<float>(utilisation + static_cast<double>(computationAsRead(task)) / task.period);
  }
  if (ordered.empty()) return false;  // the bound of no tasks is not a number
  double n = static_cast<double>(ordered.size());
  // For 2 tasks, n(2^(1/n) - 1) is about 0.8284.
  float bound = static_cast<float>(n * (std::pow(2.0, 1.0 / n) - 1.0));
  return utilisation < bound;
}

bool responseTimeAccepted(const std::vector<GeneratedTask>& ordered, double& worstResponseOverPeriod) {
  bool accepted = true;
  worstResponseOverPeriod = 0.0;
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    float computation = computationAsRead(ordered[i]);
    int period = ordered[i].period;
    float w = computation;
    float previous;
    // Starting from w = C, adds for each higher-priority task its computation times the ceiling of
    // the previous w over its period, until w repeats or passes the period. Computations 1 and 2
    // with periods 4 and 6 give 2, 3, 3 for the second task.
    do {
      previous = w;
      w = computation;
      for (std::size_t j = 0; j < i; ++j) {
        w = static_cast<float>(w + computationAsRead(ordered[j]) *
                                       std::ceil(static_cast<double>(previous) / ordered[j].period));
      }
    } while (w != previous && !(w > period));
    // A failed task does not stop the loop, so the worst ratio covers every task and may exceed 1.
    accepted = accepted && w <= period;
    worstResponseOverPeriod = std::max(worstResponseOverPeriod, static_cast<double>(w) / period);
  }
  return accepted;
}

SimulationOutcome simulateExactly(const std::vector<GeneratedTask>& ordered) {
  double worstResponseOverPeriod = 0.0;
  bool accepted = responseTimeAccepted(ordered, worstResponseOverPeriod);
  return {accepted, -1, worstResponseOverPeriod};
}

Verdict judgeTaskSet(const std::vector<GeneratedTask>& tasks) {
  std::vector<GeneratedTask> ordered = inPriorityOrder(tasks);
  double worstResponseOverPeriod = 0.0;
  bool responseTime = responseTimeAccepted(ordered, worstResponseOverPeriod);
  SimulationOutcome simulation = simulateExactly(ordered);
  return {utilisationAccepted(ordered), responseTime, simulation.accepted, simulation.missedJobs,
          simulation.worstResponseOverPeriod};
}
