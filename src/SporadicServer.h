// The bookkeeping record of a server task. The simple sporadic server uses
// every field; the deferrable and polling servers use the request state, the
// higher-priority flag and the refill schedule. Times are in time units.
#pragma once

class SporadicServer {
 public:
  virtual ~SporadicServer();

  int requestState = 0;               // 0 no request taken, 1 arrived, 2 accepted
  int higherBusy = 0;                 // 1 while a higher-priority task executes
  int systemBusy = 0;                 // 1 when some task executes or has work
  float higherBusyStart = 0.0f;       // start of the latest higher-priority busy interval
  float higherBusyEnd = 0.0f;         // its end; the horizon while it lasts
  float lastReplenishTime = 0.0f;     // time of the latest replenishment
  float nextReplenishTime = 0.0f;     // time of the next replenishment; set in the first tick
  float runStartTime = -1.0f;         // acceptance time of the current request; -1 before the first
  float effectiveReplenishTime = 0.0f;  // the time the next replenishment is counted from
  float tickTime = 0.0f;              // the clock at the start of the current step
  float replenishPeriod = 0.0f;       // the task's period as a float
};
