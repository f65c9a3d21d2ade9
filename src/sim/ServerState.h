// The bookkeeping record of a server task. The simple sporadic server uses
// every field; the deferrable and polling servers use the request state, the
// higher-priority flag and the refill schedule. Times are as the Clock holds them.
#pragma once

#include "model/Clock.h"

class ServerState {
 public:
  virtual ~ServerState();

  int requestState = 0;               // 0 no request taken, 1 arrived, 2 accepted
  int higherBusy = 0;                 // 1 while a higher-priority task executes
  int systemBusy = 0;                 // 1 when some task executes or has work
  Time higherBusyStart = 0.0;       // start of the latest higher-priority busy interval
  Time higherBusyEnd = 0.0;         // its end; the horizon while it lasts
  Time lastReplenishTime = 0.0;     // time of the latest replenishment
  Time nextReplenishTime = 0.0;     // time of the next replenishment; set in the first tick
  Time runStartTime = Clock::fromUnits(-1);  // acceptance time of the current request; -1 before the first
  Time effectiveReplenishTime = 0.0;  // the time the next replenishment is counted from
  Time tickTime = 0.0;              // the clock at the start of the current step
  Time replenishPeriod = 0.0;       // the task's period as a float
};
