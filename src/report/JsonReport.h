// The schedule of a simulated task set as a JSON document: the verdicts of
// both tests, and for every task in priority order its jobs, execution runs,
// requests and, for a server, its budget steps, all taken from the task set,
// its analysis and the record the tick loop kept (Schedule). Numbers are the
// values the simulation holds, widened to double; null stands for a value
// that does not exist. docs/schedule.schema.json describes the format and the
// README explains every key. The document is written as it is read from the
// record, job by job, so that it takes no memory of its own beside it.
#pragma once

#include <string>

#include "analysis/Analysis.h"
#include "model/TaskSet.h"
#include "report/JsonStream.h"
#include "sim/Schedule.h"

// Version of the document's format; raised when a key changes meaning.
inline constexpr int kScheduleJsonVersion = 1;

// Writes the document of a task set whose simulation has run; its name is
// outputBase's without the directories. A stop signal throws Stopped between
// tasks.
void writeScheduleJson(JsonStream& out, const std::string& outputBase, const TaskSet& set, const Analysis& analysis,
                       const Schedule& record);

// The same document in the compact form the HTML page reads: a server's runs
// have their request indices apart as "runRequests"; "jobs", "runs" and
// the budget's "steps" are flat arrays of whole numbers of ticks (see
// JsonReport.cpp), each tick counted from the one before so that the numbers
// stay short; and on the drifting clock "clockStretches" lets the page find
// the clock of any tick as the simulation does (Clock::atTick). Every time of
// the full document follows from these, to the bit.
void writeSchedulePage(JsonStream& out, const std::string& outputBase, const TaskSet& set, const Analysis& analysis,
                       const Schedule& record);
