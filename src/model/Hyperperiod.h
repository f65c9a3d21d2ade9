// The hyperperiod: the least common multiple of the tasks' periods, after
// which the schedule of periodic tasks repeats. The simulation's horizon and
// the experiment's CSV both grow it one period at a time with this step.
#pragma once

// The least common multiple of a hyperperiod and one more period (both at
// least 1), or -1 when it would pass LLONG_MAX.
long long hyperperiodWith(long long hyperperiod, int period);
