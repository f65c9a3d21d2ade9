// Reads a task-set file into a TaskSet: each record echoed on the
// transcript as read, the tasks put in the policy's fixed-priority order
// (by period, or for dm by deadline and then period; equal keys in file
// order) and listed, and the horizon found. Problems that
// leave the set usable are warnings on standard error at their place in the
// file (FILE:LINE:COLUMN); any other is a std::runtime_error naming the
// file and the problem, before anything is simulated.
#pragma once

#include <climits>
#include <string>
#include <vector>

#include "base/Transcript.h"
#include "input/TaskSetFile.h"
#include "model/TaskSet.h"

class TaskSetReader {
 public:
  // The file at path.
  static TaskSet read(const std::string& path, const Transcript& transcript, Policy policy = Policy::kRm);
  // This text, named path in messages, as if it were that file's.
  static TaskSet readText(const std::string& path, const std::string& text, const Transcript& transcript,
                          Policy policy = Policy::kRm);

  // The longest horizon, time units: the chart's width, 10 pixels a unit, must fit an int.
  static constexpr long long kLongestHorizon = INT_MAX / 10;

 private:
  // Where a request given to a server was written, kept for the warnings
  // that need the horizon.
  struct RequestSource {
    TaskSetFile::Position at;  // its arrival time's place in the file
    std::string arrivalText;   // its arrival time as written
    float arrival;             // its arrival time, time units
  };

  TaskSetReader(const std::string& path, const Transcript& transcript, Policy policy);
  TaskSet readFrom(TaskSetFile& file);
  void readRecords(TaskSetFile& file);
  void addTask(const TaskSetFile& file, const TaskSetFile::Record& record);
  void addRequest(const TaskSetFile& file, const TaskSetFile::Record& record);
  void addSection(const TaskSetFile& file, const TaskSetFile::Record& record);
  void refuseOverlap(const TaskSetFile& file, const TaskSetFile::Record& record, const Section& section,
                     const Section& other) const;
  // The index of the resource of this name, added when it is new.
  int resourceIndex(const std::string& name);
  // A whole number of ticks as time units, "2.5".
  static std::string ticksText(int ticks);
  // Warns, at its red component, about a record whose colour the 16-bit chart
  // would store as its transparent colour.
  void warnIfTransparent(const TaskSetFile& file, const TaskSetFile::Record& record) const;
  void orderTasks();
  void findHorizon();
  // Warns about each request given to a server that arrives before 0 or at
  // or after the horizon, at its place in the file.
  void warnAboutRequestTimes() const;

  const Transcript& transcript;
  TaskSet set;
  std::vector<RequestSource> serverRequests;  // in file order
};
