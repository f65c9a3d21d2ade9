// A task set as read from its file and put in priority order: what the
// analysis judges, the simulator runs and every output names. A plain value:
// nothing in it changes once the reader has made it.
#pragma once

#include <string>
#include <vector>

#include "model/Clock.h"
#include "model/FileColor.h"
#include "model/Policy.h"
#include "model/Protocol.h"
#include "model/Request.h"
#include "model/Section.h"

// One task as its record gives it: a periodic task (kind 0) or an aperiodic
// server (kinds 1 to 3, TaskKind), with the requests written under it.
struct TaskDefinition {
  int kind = 0;              // a TaskKind::Value
  int period = 1;            // whole time units, at least 1
  float computation = 0.0f;  // periodic: execution per period; server: capacity; as read, for the tests and titles
  Time work = 0.0;           // computation as the Clock counts it
  FileColor rgb;             // the colour of the row's marks, as written in the file
  std::vector<Request> requests;  // by arrival; only a server serves them
  int budget = -1;           // a server's budget: its place among the servers in file order; -1 for a periodic task
  int deadline = 1;          // relative deadline, whole time units: deadline= when given, else the period
  bool deadlineGiven = false;  // the record gave deadline=; the chart marks the deadlines then
  int offset = 0;            // the first release, whole time units (offset=); then every period
  // Periodic tasks only: the critical sections written under it, by start
  // (an outer section before those it holds).
  std::vector<Section> sections;

  bool isServer() const { return budget >= 0; }
  const char* prefix() const;  // "T", "SS", "DS", "PS" or "UNKNOW"
  std::string title() const;   // the title of its chart row: "T(5, 1.0)"
};

struct TaskSet {
  std::string path;             // the file read, as given (NAME.in or a path to it)
  Policy policy = Policy::kRm;  // how the simulator chooses the job that runs
  // In fixed-priority order, the first the highest: by ascending period
  // (rm, and edf for its ties), or by ascending deadline, then period (dm);
  // equal keys in file order.
  std::vector<TaskDefinition> tasks;
  int budgetCount = 0;          // the servers, each with a budget
  int horizonUnits = 0;         // the simulated time: the hyperperiod, or with offsets the largest offset
                                // plus two hyperperiods; at least 100 units
  bool hasOffsets = false;      // some task has an offset above 0
  bool hasDeadlines = false;    // some task has a deadline below its period
  std::vector<std::string> resources;  // the names that sections lock, in the order first written
  Protocol protocol = Protocol::kNone;  // how sections get their resources (--protocol)

  // Whether some task has a critical section: only then do the simulation,
  // the tests and the outputs deal with resources.
  bool hasSections() const { return !resources.empty(); }

  // The server whose budget this is, or null.
  const TaskDefinition* serverOf(int budget) const;
  // Puts tasks in policy's fixed-priority order, as tasks above says.
  void orderTasks();
};
