#include "sim/Task.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sim/Budget.h"
#include "base/Format.h"
#include "base/SortByExchange.h"
#include "sim/TimeLine.h"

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

Task::Task(int kind, int period, float computation, Time work, FileColor rgb)
    : kind(kind), period(period), computation(computation), work(work), rgb(rgb),
      name(TaskKind::prefix(kind)) {
  if (kind != kPeriodic) server = std::make_unique<ServerState>();
}

Task::~Task() = default;

void Task::releaseJob(Schedule& record) {
  executed = 0.0;
  record.release(priority - 1, work);
}

void Task::runPeriodic(TimeLine& line) {
  if (executed >= work) running = false;
  if (running) {
    if (isHigherRunning(line)) running = false;
  } else if (work > executed && !isHigherRunning(line)) {
    running = true;
  }
  if (running) {
    executed = Clock::afterTick(executed);
    line.schedule.ranPeriodic(priority - 1, executed >= work);
  }
}

bool Task::isHigherRunning(const TimeLine& line) const { return line.firstRunning < priority - 1; }

bool Task::isLowerRunning(const TimeLine& line) const { return line.lastRunningBefore > priority - 1; }

bool Task::lowerTaskWillRun(const TimeLine& line) const { return line.lastPendingBefore > priority - 1; }

Time Task::getNextBusyTime(const TimeLine& line) const {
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

bool Task::acceptRequest(const TimeLine& line, Request& request) {
  ServerState& s = *server;
  if (s.tickTime < request.arrival || s.requestState == 2) return false;
  if (s.requestState == 0) s.requestState = 1;
  if (s.higherBusy != 0 || s.requestState != 1) return false;
  s.requestState = 2;
  request.accepted = s.tickTime;
  line.print("Start run A: r %.1f at t %.1f\n", Clock::toUnits(request.arrival), Clock::toUnits(s.tickTime));
  return true;
}

void Task::decideService(const Request& request) {
  running = server->higherBusy == 0 && server->requestState == 2 && !budget->exhausted() &&
            executed < request.execution;
}

void Task::serveRequest(TimeLine& line, Request& request) {
  if (!running) return;
  if (request.start < 0.0) request.start = server->tickTime;
  executed = Clock::afterTick(executed);
  line.schedule.served(priority - 1, static_cast<int>(nextAperiodicIndex));
}

// Only a request the server has taken can finish. One that needs no service
// is served at once when it is taken: it starts and finishes at that clock,
// with no tick of service.
bool Task::recordFinish(Request& request) {
  if (server->requestState != 2 || executed < request.execution) return false;
  if (request.finish >= 0.0) return true;
  if (request.start < 0.0) {
    request.start = server->tickTime;
    request.finish = server->tickTime;
  } else {
    request.finish = Clock::endOfTick(server->tickTime);
  }
  return true;
}

void Task::retireRequest() {
  server->requestState = 0;
  executed = 0.0;
  nextAperiodic();
}

// ---- Deferrable and polling servers ----

void Task::beginPeriodicServerStep(const TimeLine& line) {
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

void Task::serveCurrentRequest(TimeLine& line) {
  Request* request = getAperiodic();
  if (!request) return;
  acceptRequest(line, *request);
  decideService(*request);
  serveRequest(line, *request);
  if (recordFinish(*request)) {
    running = false;
    retireRequest();
  }
}

void Task::runDeferrableServer(TimeLine& line) {
  beginPeriodicServerStep(line);
  // The tick just served is charged now, so a completing tick costs nothing.
  if (running) budget->consume();
  refillAtPeriod();
  serveCurrentRequest(line);
}

void Task::runPollingServer(TimeLine& line) {
  beginPeriodicServerStep(line);
  refillAtPeriod();
  serveCurrentRequest(line);
  // Capacity not used in this tick is lost.
  if (running) {
    budget->consume();
  } else {
    budget->consumeAll();
  }
}

// ---- Simple sporadic server ----

void Task::trackHigherBusy(const TimeLine& line) {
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

void Task::updateSystemBusy(const TimeLine& line) {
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

void Task::runSimpleSporadicServer(TimeLine& line) {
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
    line.print("Sporadic Server initialized (%s%d)...\n", name.c_str(), priority);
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
  if (Request* request = getAperiodic()) {
    if (acceptRequest(line, *request)) s.runStartTime = s.tickTime;
    decideService(*request);
    serveRequest(line, *request);
    // A finished request stays current until a replenishment retires it.
    if (recordFinish(*request) && replenishedThisTick) retireRequest();
  }
  if (running || (s.requestState == 2 && s.higherBusy == 0)) budget->consume();
  if (Clock::tickIndex(s.tickTime) == Clock::tickIndex(s.runStartTime)) setEffectiveReplenishTime();
}

std::string Task::title() const { return format("%s(%d, %.1f)", name.c_str(), period, computation); }

// ---- Requests ----

Request* Task::addAperiodic(Time arrival, Time execution, FileColor rgb) {
  aperiodics.push_back(std::make_unique<Request>(arrival, execution, rgb));
  return aperiodics.back().get();
}

Request* Task::getAperiodic() const {
  return nextAperiodicIndex < aperiodics.size() ? aperiodics[nextAperiodicIndex].get() : nullptr;
}

void Task::nextAperiodic() { ++nextAperiodicIndex; }

void Task::orderAperiodic() {
  sortByExchange(aperiodics, [](const std::unique_ptr<Request>& request) { return request->arrival; });
}

void Task::showAperiodicResponseTime(const TimeLine& line) const {
  for (const auto& request : aperiodics) {
    line.print("(A: r=%.1f, e=%.1f) - RT:%.1f\n", Clock::toUnits(request->arrival),
                Clock::toUnits(request->execution), Clock::toUnits(request->getResponseTime()));
  }
}
