// The deadline misses of a simulated task set in words: one line for every
// periodic task that missed at least one deadline, with how many of its jobs
// missed, under which policy when it is not rm, and when the first of them
// was released. The run prints these on
// standard error after the simulation; -q silences them. --fail-on-miss asks
// whether there was any.
#pragma once

#include <string>
#include <vector>

#include "model/TaskSet.h"
#include "sim/Schedule.h"

std::vector<std::string> missReport(const TaskSet& set, const Schedule& record);

// Whether any job of any periodic task missed its deadline.
bool missedAnyDeadline(const Schedule& record);
