#include "sim/Task.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sim/Budget.h"
#include "base/Format.h"
#include "sim/Simulator.h"

namespace {

// The first whole multiple of period strictly after time, compared as the
// clock holds both.
long long nextRelease(int period, Time time) {
  long long release = static_cast<long long>(std::floor(Clock::toUnits(time) / period)) * period;
  while (Clock::fromUnits(release) > time) release -= period;
  while (Clock::fromUnits(release) <= time) release += period;
  return release;
}

}  // namespace

Task::Task(const TaskDefinition& definition, int index)
    : kind(definition.kind),
      period(definition.period),
      computation(definition.computation),
      work(definition.work),
      index(index),
      rgb(definition.rgb),
      deadline(definition.deadline),
      deadlineUnit(definition.offset + definition.deadline),
      name(definition.prefix()),
      requests(definition.requests),
      served(definition.requests.size()) {
  if (kind != kPeriodic) server = std::make_unique<ServerState>();
  if (definition.offset > 0) executed = work;
}

Task::~Task() = default;

void Task::releaseJob(Schedule& record) {
  executed = 0.0;
  record.release(index, work);
}

void Task::runPeriodic(Simulator& line) {
  if (executed >= work) running = false;
  if (running) {
    if (isHigherRunning(line)) running = false;
  } else if (work > executed && !isHigherRunning(line)) {
    running = true;
  }
  if (running) {
    executed = Clock::afterTick(executed);
    line.schedule.ranPeriodic(index, executed >= work);
  }
}

bool Task::isHigherRunning(const Simulator& line) const { return line.firstRunning < priority - 1; }

bool Task::isLowerRunning(const Simulator& line) const { return line.lastRunningBefore > priority - 1; }

bool Task::lowerTaskWillRun(const Simulator& line) const { return line.lastPendingBefore > priority - 1; }

Time Task::getNextBusyTime(const Simulator& line) const {
  Time result = Clock::fromUnits(line.horizonUnits);
  if (isHigherRunning(line) || isLowerRunning(line)) return result;
  for (const auto& other : line.tasks) {
    if (other.get() == this) continue;
    long long release = nextRelease(other->period, line.currentTime);
    if (release < static_cast<long long>(Clock::toUnits(result))) result = Clock::fromUnits(release);
  }
  return result;
}

// ---- Servers: steps shared by the three policies ----

bool Task::acceptRequest(const Simulator& line) {
  ServerState& s = *server;
  const Request& request = requests[nextRequest];
  if (s.tickTime < request.arrival || s.requestState == 2) return false;
  if (s.requestState == 0) s.requestState = 1;
  if (s.higherBusy != 0 || s.requestState != 1) return false;
  s.requestState = 2;
  served[nextRequest].accepted = s.tickTime;
  line.transcript.print("Start run A: r %.1f at t %.1f\n", Clock::toUnits(request.arrival), Clock::toUnits(s.tickTime));
  return true;
}

void Task::decideService() {
  running = server->higherBusy == 0 && server->requestState == 2 && !budget->exhausted() &&
            executed < requests[nextRequest].execution;
}

void Task::serveRequest(Simulator& line) {
  if (!running) return;
  Schedule::Service& service = served[nextRequest];
  if (service.start < 0.0) service.start = server->tickTime;
  executed = Clock::afterTick(executed);
  line.schedule.served(index, static_cast<int>(nextRequest));
}

// Only a request the server has taken can finish. One that needs no service
// is served at once when it is taken: it starts and finishes at that clock,
// with no tick of service.
bool Task::recordFinish() {
  if (server->requestState != 2 || executed < requests[nextRequest].execution) return false;
  Schedule::Service& service = served[nextRequest];
  if (service.finish >= 0.0) return true;
  if (service.start < 0.0) {
    service.start = server->tickTime;
    service.finish = server->tickTime;
  } else {
    service.finish = Clock::endOfTick(server->tickTime);
  }
  return true;
}

void Task::retireRequest() {
  server->requestState = 0;
  executed = 0.0;
  ++nextRequest;
}

// ---- Deferrable and polling servers ----

void Task::beginPeriodicServerStep(const Simulator& line) {
  ServerState& s = *server;
  s.tickTime = line.currentTime;
  s.replenishPeriod = Clock::fromUnits(period);
  s.higherBusy = isHigherRunning(line) ? 1 : 0;
  if (s.tickTime == 0.0) s.nextReplenishTime = s.replenishPeriod;
}

void Task::refillAtPeriod() {
  ServerState& s = *server;
  if (Clock::tickIndex(s.tickTime) != Clock::tickIndex(s.nextReplenishTime)) return;
  budget->replenishAll();
  s.nextReplenishTime = Clock::sum(s.nextReplenishTime, s.replenishPeriod);
}

// On the exact clock the tick that completes a request is the server's
// alone: it still runs in it, so no other task runs beside it, and it is
// charged for it. The drifting clock keeps its model: the server stops in
// that tick and the next task runs in it too.
bool Task::serveCurrentRequest(Simulator& line) {
  if (!hasRequestToServe()) {
    running = false;
    return false;
  }
  acceptRequest(line);
  decideService();
  serveRequest(line);
  if (!recordFinish()) return false;
  running = running && Clock::isExact();
  retireRequest();
  return true;
}

bool Task::requestWaiting() const {
  return hasRequestToServe() && requests[nextRequest].arrival <= server->tickTime;
}

void Task::runDeferrableServer(Simulator& line) {
  beginPeriodicServerStep(line);
  // The tick just served is charged now, so a completing tick costs nothing.
  if (running) budget->consume();
  refillAtPeriod();
  serveCurrentRequest(line);
}

void Task::runPollingServer(Simulator& line) {
  beginPeriodicServerStep(line);
  refillAtPeriod();
  bool completed = serveCurrentRequest(line);
  // Capacity not used in this tick is lost, and on the exact clock so is
  // what is left when the tick that completes a request finds none waiting.
  if (running) {
    budget->consume();
    if (completed && !requestWaiting()) budget->consumeAll();
  } else {
    budget->consumeAll();
  }
}

// ---- Simple sporadic server ----

void Task::trackHigherBusy(const Simulator& line) {
  ServerState& s = *server;
  bool higher = isHigherRunning(line);
  if (s.higherBusy == 0 && higher) {
    s.higherBusy = 1;
    s.higherBusyStart = s.tickTime;
  } else if (s.higherBusy == 1) {
    if (!higher) {
      s.higherBusy = 0;
      s.higherBusyEnd = s.tickTime;
    } else {
      s.higherBusyEnd = Clock::fromUnits(line.horizonUnits);
    }
  }
}

void Task::updateSystemBusy(const Simulator& line) {
  bool busy = isHigherRunning(line) || isLowerRunning(line) || running || lowerTaskWillRun(line) ||
              (executed < work && !budget->exhausted());
  server->systemBusy = busy ? 1 : 0;
}

void Task::replenishSporadic() {
  ServerState& s = *server;
  budget->replenishAll();
  s.lastReplenishTime = s.tickTime;
  s.effectiveReplenishTime = s.tickTime;
  s.nextReplenishTime = Clock::sum(s.effectiveReplenishTime, s.replenishPeriod);
}

// A replenishment is due when the clock reaches its tick index or, because
// the drifting clock skips some indexes, steps over it in this tick.
bool Task::replenishmentDue(long long previousTickIndex) const {
  long long due = Clock::tickIndex(server->nextReplenishTime);
  long long now = Clock::tickIndex(server->tickTime);
  return due == now || (previousTickIndex < due && due < now);
}

void Task::setEffectiveReplenishTime() {
  ServerState& s = *server;
  if (Clock::tickIndex(s.higherBusyEnd) == Clock::tickIndex(s.runStartTime)) {
    s.effectiveReplenishTime = std::max(s.higherBusyStart, s.lastReplenishTime);
  } else if (s.runStartTime > s.higherBusyEnd) {
    s.effectiveReplenishTime = s.runStartTime;
  }
  s.nextReplenishTime = Clock::sum(s.effectiveReplenishTime, s.replenishPeriod);
}

void Task::runSimpleSporadicServer(Simulator& line) {
  ServerState& s = *server;
  bool replenishedThisTick = false;
  long long previousTickIndex = Clock::tickIndex(s.tickTime);
  s.tickTime = line.currentTime;
  s.replenishPeriod = Clock::fromUnits(period);
  trackHigherBusy(line);
  updateSystemBusy(line);
  if (s.tickTime == 0.0) {
    s.effectiveReplenishTime = 0.0;
    s.lastReplenishTime = 0.0;
    s.nextReplenishTime = s.replenishPeriod;
    budget->replenishAll();
    replenishedThisTick = true;
    line.transcript.print("Sporadic Server initialized (%s%d)...\n", name.c_str(), priority);
  }
  if (s.runStartTime > s.nextReplenishTime) {
    // The scheduled replenishment lies before this run began: refill once empty.
    if (budget->exhausted()) {
      replenishSporadic();
      replenishedThisTick = true;
    }
  } else if (s.systemBusy == 0 && s.nextReplenishTime > s.tickTime) {
    // The system is idle: bring the replenishment forward to the next release.
    Time nextBusy = getNextBusyTime(line);
    if (s.nextReplenishTime > nextBusy) s.nextReplenishTime = nextBusy;
  }
  if (replenishmentDue(previousTickIndex)) {
    replenishSporadic();
    replenishedThisTick = true;
  }
  running = false;
  if (hasRequestToServe()) {
    if (acceptRequest(line)) s.runStartTime = s.tickTime;
    decideService();
    serveRequest(line);
    // A finished request stays current until a replenishment retires it.
    if (recordFinish() && replenishedThisTick) retireRequest();
  }
  if (running || (s.requestState == 2 && s.higherBusy == 0)) budget->consume();
  if (Clock::tickIndex(s.tickTime) == Clock::tickIndex(s.runStartTime)) setEffectiveReplenishTime();
}

void Task::showResponseTimes(const Simulator& line) const {
  for (std::size_t i = 0; i < requests.size(); ++i) {
    line.transcript.print("(A: r=%.1f, e=%.1f) - RT:%.1f\n", Clock::toUnits(requests[i].arrival),
                          Clock::toUnits(requests[i].execution), Clock::toUnits(served[i].responseTime()));
  }
}
