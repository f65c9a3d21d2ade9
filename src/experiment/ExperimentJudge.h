// The verdict on one generated task set under one policy: the policy's two
// tests worked as the program prints them for a task-set file, and the
// simulation of the set without pictures. The experiment runner takes any
// Judge, so that tests can give it a simple one; judgeTaskSet is the one
// that the program uses.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/TaskSet.h"

// One periodic task of a generated set, as it would stand in a task-set file.
struct GeneratedTask {
  int period;          // whole time units, at least 1
  double computation;  // time units, a multiple of 0.1 written with one decimal, at least 0.1
  int deadline = 0;    // whole time units, from the computation up to the period; 0: the period, unwritten
};

// Under rm and dm the utilisation bound (its density form when a deadline
// is below its period) and response-time analysis; under edf the
// utilisation at most 1 and the exact test (the processor-demand test, the
// same as the utilisation with deadlines equal to periods).
struct Verdict {
  bool utilisationAccepted;        // the bound test
  bool responseTimeAccepted;       // the exact test: response times within deadlines, or the demand test
  bool simulationAccepted;         // no job missed its deadline in the simulation
  long long missedJobs;            // jobs that missed their deadline; -1 when not counted
  double worstResponseOverPeriod;  // the largest response time divided by its task's period

  // Whether the simulation ran; when not, simulationAccepted says nothing.
  bool simulated() const { return missedJobs >= 0; }
};

using Judge = std::function<Verdict(const std::vector<GeneratedTask>&, Policy)>;

// What the simulation of a set found.
struct SimulationOutcome {
  bool accepted;                   // no job missed its deadline
  long long missedJobs;            // jobs that missed their deadline; -1 when not counted
  double worstResponseOverPeriod;  // the largest response time divided by its task's period
};

// The tasks in priority order, as the program orders them: by period, with
// the same exchange sort, so that tasks of equal period end up in the same
// order.
std::vector<GeneratedTask> inPriorityOrder(const std::vector<GeneratedTask>& tasks);

// The set as a task-set file holds it: one periodic record a task, in this
// order, each in a colour of its own (the colours repeat after ten tasks),
// with its deadline attribute when it has one.
std::string taskSetText(const std::vector<GeneratedTask>& ordered);

// The computation time in single precision, exactly as the program reads
// the one-decimal text of it.
float computationAsRead(const GeneratedTask& task);

// The utilisation-bound test in single precision, as the program does it.
bool utilisationAccepted(const std::vector<GeneratedTask>& ordered);

// The response-time test in single precision, as the program does it; sets
// the largest w / T over the tasks, w being the first estimate above the
// period for a task that fails.
bool responseTimeAccepted(const std::vector<GeneratedTask>& ordered, double& worstResponseOverPeriod);

// The longest hyperperiod simulated, time units: a million ticks. A set with
// a longer one would take seconds, so it is not simulated (missedJobs -1).
constexpr long long kLongestSimulatedHyperperiod = 100000;

// Simulates the ordered set under the policy over its hyperperiod (at least
// 100 time units, the program's shortest horizon) without pictures; a set
// whose hyperperiod is above kLongestSimulatedHyperperiod is not simulated:
// not accepted, and missedJobs -1.
SimulationOutcome simulateExactly(const std::vector<GeneratedTask>& ordered, Policy policy = Policy::kRm);

// The set as the reader would make it from taskSetText under the policy,
// without its horizon, which only the simulation needs (a hyperperiod too
// long for the reader is no obstacle to the tests).
TaskSet generatedTaskSet(const std::vector<GeneratedTask>& tasks, Policy policy);

// All three verdicts on a set given in any order under the policy: the
// program's own analysis and simulation, silent.
Verdict judgeTaskSet(const std::vector<GeneratedTask>& tasks, Policy policy = Policy::kRm);

