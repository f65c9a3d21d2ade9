// The report files a run writes beside the chart, each read from the task
// set, its analysis and its schedule record once it has run, and each
// written through OutputFile, so that an existing file is replaced whole or
// not at all: outputBase.out (the tasks, the requests' response times and
// both tests' working), outputBase.json (the schedule as data, see
// JsonReport.h) and outputBase.html (the interactive chart). Each returns
// false, after a message on standard error that says why, for a file that
// was not written, memory running out included, so that the next output is
// still tried; a stop signal before the rename throws Stopped.
#pragma once

#include "analysis/Analysis.h"
#include "model/TaskSet.h"
#include "sim/Schedule.h"

// The text of outputBase.out: every task with its requests' response times,
// then the working of both tests.
std::string responseTimeReport(const TaskSet& set, const Analysis& analysis, const Schedule& record);
bool saveResponseTimes(const std::string& outputBase, const TaskSet& set, const Analysis& analysis,
                       const Schedule& record);
bool saveScheduleJson(const std::string& outputBase, const TaskSet& set, const Analysis& analysis,
                      const Schedule& record);
bool saveHtml(const std::string& outputBase, const TaskSet& set, const Analysis& analysis, const Schedule& record);

// One warning on standard error for every task that missed a deadline.
void reportMisses(const TaskSet& set, const Schedule& record);
