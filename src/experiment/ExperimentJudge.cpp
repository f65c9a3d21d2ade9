/*
 * Judges a generated set the way the program would judge it as a task-set file. judgeTaskSet sorts
 * the tasks by period, builds the TaskSet that the reader would build and runs the program's
 * analysis on it silently. It then writes the set as task-set text and passes that text through
 * the reader and the simulator. Both paths round each computation with computationAsRead, so the
 * tests and the simulation see the same float values. The simulation is skipped, leaving
 * missedJobs at -1, when the hyperperiod overflows, passes kLongestSimulatedHyperperiod, or the
 * reader or simulator throws std::runtime_error.
 */
#include "experiment/ExperimentJudge.h"

#include <algorithm>
#include <cmath>

#include <stdexcept>
#include <string>

#include "analysis/Analysis.h"
#include "experiment/ExperimentCsv.h"
#include "base/Format.h"
#include "base/SortByExchange.h"
#include "input/TaskSetReader.h"
#include "sim/Simulator.h"

std::vector<GeneratedTask> inPriorityOrder(const std::vector<GeneratedTask>& tasks) {
  std::vector<GeneratedTask> ordered = tasks;
  sortByExchange(ordered, [](const GeneratedTask& task) { return task.period; });
  return ordered;
}

// Rounding to whole tenths first absorbs double error, so a computation of 0.30000000000000004
// becomes 3 tenths and then 3.0f / 10.0f.
float computationAsRead(const GeneratedTask& task) {
  // Both this division and the reader's strtof round the same tenth to the
  // nearest float.
  return static_cast<float>(std::llround(task.computation * 10.0)) / 10.0f;
}

namespace {

// Pairs keep the given order, so pairs[i] and analysis.responseTimeBounds[i] both describe
// ordered[i].
PeriodsAndComputations periodsAndComputations(const std::vector<GeneratedTask>& ordered) {
  PeriodsAndComputations pairs;
  for (const GeneratedTask& task : ordered) pairs.emplace_back(task.period, computationAsRead(task));
  return pairs;
}

// A missedJobs of -1 makes Verdict::simulated() false, and accepted false keeps the simulation
// from counting as a pass.
const SimulationOutcome kNotSimulated{false, -1, 0.0};

// Ten colours that a chart tells apart, none the chart's transparent one.
const int kColours[][3] = {{31, 119, 180}, {255, 127, 14}, {44, 160, 44},  {214, 39, 40},  {148, 103, 189},
                           {140, 86, 75},  {227, 119, 194}, {127, 127, 127}, {188, 189, 34}, {23, 190, 207}};

}  // namespace

std::string taskSetText(const std::vector<GeneratedTask>& ordered) {
  std::string text;
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    // Colours wrap after ten, so task 10 gets the same colour as task 0.
    const int* colour = kColours[i % (sizeof kColours / sizeof kColours[0])];
    text += format("periodic %d %.1f %d %d %d", ordered[i].period, ordered[i].computation, colour[0], colour[1],
                   colour[2]);
    // A deadline of 0 means none, so the attribute is left out and the reader uses the period.
    text += ordered[i].deadline > 0 ? format(" deadline=%d\n", ordered[i].deadline) : "\n";
  }
  return text;
}

// Works only from periods and computations; deadlines and policy do not reach this test.
bool utilisationAccepted(const std::vector<GeneratedTask>& ordered) {
  return analyse(periodsAndComputations(ordered)).utilisationAccepted;
}

// Worst ratio example: bounds 1 and 5 for periods 5 and 10 give max(0.2, 0.5) = 0.5; the output
// starts at 0 so a caller's earlier value does not leak in.
bool responseTimeAccepted(const std::vector<GeneratedTask>& ordered, double& worstResponseOverPeriod) {
  PeriodsAndComputations pairs = periodsAndComputations(ordered);
  Analysis analysis = analyse(pairs);
  worstResponseOverPeriod = 0.0;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    worstResponseOverPeriod =
        std::max(worstResponseOverPeriod, static_cast<double>(analysis.responseTimeBounds[i]) / pairs[i].first);
  }
  return analysis.responseTimeAccepted;
}

// The program's own simulation, as `plenvar -n --no-bmp --exact-clock` runs
// a task-set file, read from memory and silent.
SimulationOutcome simulateExactly(const std::vector<GeneratedTask>& ordered, Policy policy) {
  std::string text = taskSetText(ordered);
  long long hyperperiod = hyperperiodOf(ordered);
  // Checked before any reading: -1 means the least common multiple passed 2^63 - 1, and
  // 971,230,541 is over 100000, so neither is simulated.
  if (hyperperiod < 0 || hyperperiod > kLongestSimulatedHyperperiod) return kNotSimulated;
  SimulationOutcome outcome{true, 0, 0.0};
  try {
    Transcript silent(true);
    TaskSet set = TaskSetReader::readText("generated.in", text, silent, policy);
    // An exception from these checks, from the reader or from the run lands in the catch below,
    // and the set counts as not simulated.
    Simulator::checkClockReach(set);
    Simulator::checkRecordSize(set);
    Simulator simulator(set, silent);
    simulator.run();
    for (std::size_t i = 0; i < set.tasks.size(); ++i) {
      const TaskDefinition& task = set.tasks[i];
      // schedule.tasks[i] is matched with set.tasks[i]. Missed jobs are counted but left out of
      // the ratio, which covers only met jobs.
      for (const Schedule::Job& job : simulator.schedule.tasks[i].jobs) {
        if (job.outcome == Schedule::Outcome::kMissed) ++outcome.missedJobs;
        if (job.outcome != Schedule::Outcome::kMet) continue;
        // Example: T(10, 4) released at 0 and finishing at 5 gives 5 / 10 = 0.5.
        double response = Clock::toUnits(job.finish) - Clock::toUnits(job.release);
        outcome.worstResponseOverPeriod = std::max(outcome.worstResponseOverPeriod, response / task.period);
      }
    }
  } catch (const std::runtime_error&) {
    return kNotSimulated;  // a hyperperiod beyond the longest horizon
  }
  // The set is accepted only when no job missed, whatever the worst ratio is.
  outcome.accepted = outcome.missedJobs == 0;
  return outcome;
}

TaskSet generatedTaskSet(const std::vector<GeneratedTask>& tasks, Policy policy) {
  TaskSet set;
  set.path = "generated.in";
  set.policy = policy;
  for (const GeneratedTask& generated : tasks) {
    TaskDefinition task;
    task.period = generated.period;
    task.computation = computationAsRead(generated);
    task.deadlineGiven = generated.deadline > 0;
    task.deadline = task.deadlineGiven ? generated.deadline : generated.period;
    // Only a deadline below its period sets hasDeadlines; a deadline given equal to the period
    // does not.
    set.hasDeadlines = set.hasDeadlines || task.deadline < task.period;
    set.tasks.push_back(task);
  }
  set.orderTasks();
  return set;
}

// The analysis uses the set without a horizon, so a set too long to simulate still gets both test
// verdicts.
Verdict judgeTaskSet(const std::vector<GeneratedTask>& tasks, Policy policy) {
  std::vector<GeneratedTask> ordered = inPriorityOrder(tasks);
  Analysis analysis = analyseTaskSet(generatedTaskSet(ordered, policy), Transcript(true));
  SimulationOutcome simulation = simulateExactly(ordered, policy);
  return {analysis.utilisationAccepted, analysis.responseTimeAccepted, simulation.accepted, simulation.missedJobs,
          simulation.worstResponseOverPeriod};
}
