/*
 * Applies each kind of task's per-tick rule and draws its chart row. A periodic task counts
 * executed ticks against work and reports them to the TimeLine's schedule. The three server kinds
 * share steps that accept, serve, finish and retire the current aperiodic request, and differ in
 * when they charge and refill the Budget. Server state lives in the SporadicServer record that the
 * constructor creates. make draws a row's fixed marks; drawExecutionMarks later replays recorded
 * runs onto it.
 */
#include "Task.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Budget.h"
#include "Format.h"
#include "SortByExchange.h"
#include "TimeLine.h"

namespace {

const char* prefixOf(int kind) {
  switch (kind) {
    case Task::kPeriodic: return "T";
    case Task::kSimpleSporadic: return "SS";
    case Task::kDeferrable: return "DS";
    case Task::kPolling: return "PS";
    default: return "UNKNOW";
  }
}

// The first whole multiple of period strictly after time, compared as the
// clock holds both.
long long nextRelease(int period, Time time) {
  // Starts at the multiple at or below time, then corrects for the clock's rounding: steps back
  // while the candidate lies after time, then forward until it is strictly after. Period 5 and
  // time 12 give 10, then 15.
  long long release = static_cast<long long>(std::floor(Clock::toUnits(time) / period)) * period;
  while (Clock::fromUnits(release) > time) release -= period;
  while (Clock::fromUnits(release) <= time) release += period;
  return release;
}

// The column of a request's marker: its arrival truncated, then scaled. Kept
// within a range that Allegro can clip, far outside any row.
int markerColumn(double arrival) {
  const double kFarOutside = 1 << 30;
  // 10 pixels per unit, fraction dropped first: arrival 3.7 gives column 30 and -0.5 gives 0. The
  // clamp keeps the int cast in range.
  return static_cast<int>(std::clamp(10.0 * std::trunc(arrival), -kFarOutside, kFarOutside));
}

}  // namespace

Task::Task(TimeLine* timeLine, int kind, int period, float computation, Time work, int color)
    : kind(kind), period(period), computation(computation), work(work), color(color), timeLine(timeLine),
      name(prefixOf(kind)) {
  // Periodic tasks get neither a server record nor a budget, so the server steps, which
  // dereference both, must run only for the other kinds.
  if (kind != kPeriodic) {
    server = std::make_unique<SporadicServer>();
    budget = timeLine->addBudget(work);
    budget->color = color;
  }
}

Task::~Task() = default;

void Task::releaseJob() {
  executed = 0.0;
  // Schedule records are indexed from 0, hence priority - 1; passing the work lets a job with none
  // be met at its release.
  timeLine->schedule.release(priority - 1, work);
}

void Task::runPeriodic() {
  // A finished job stops first; a running task then yields to a higher one, and an idle task with
  // work left starts only when none runs.
  if (executed >= work) running = false;
  if (running) {
    if (isHigherRunning()) running = false;
  } else if (work > executed && !isHigherRunning()) {
    running = true;
  }
  if (running) {
    executed = Clock::afterTick(executed);
    timeLine->schedule.ranPeriodic(priority - 1, executed >= work);
  }
}

bool Task::isHigherRunning() const { return timeLine->firstRunning < priority - 1; }

bool Task::isLowerRunning() const { return timeLine->lastRunningBefore > priority - 1; }

bool Task::lowerTaskWillRun() const { return timeLine->lastPendingBefore > priority - 1; }

Time Task::getNextBusyTime() const {
  Time result = Clock::fromUnits(timeLine->timeSize);
  // While any other task runs, the horizon is returned unchanged.
  if (isHigherRunning() || isLowerRunning()) return result;
  for (const auto& other : timeLine->tasks) {
    if (other.get() == this) continue;
    long long release = nextRelease(other->period, timeLine->currentTime);
    if (release < static_cast<long long>(Clock::toUnits(result))) result = Clock::fromUnits(release);
  }
  return result;
}

// Each tick of a run marks the column of its tick index. The clock of each
// tick is replayed from the run's first, so the columns are those the clock
// gave while simulating: a tick index the clock skipped stays unmarked, and
// one it repeated is marked once. Consecutive columns are filled together.
void Task::drawExecutionMarks(const std::vector<Schedule::Run>& runs) {
  if (!bitmap) return;  // a run without a chart
  for (const Schedule::Run& run : runs) drawRunMarks(run);
}

void Task::drawExecutionMarks(const Schedule::Runs& runs) {
  if (!bitmap) return;  // a run without a chart
  for (const Schedule::Run& run : runs) drawRunMarks(run);
}

void Task::drawRunMarks(const Schedule::Run& run) {
  // A run spent on a request carries its index and takes its colour; a negative request uses the
  // task's own colour.
  int markColor = run.request < 0 ? color : aperiodics[run.request]->color;
  Time clock = run.start;
  long long left = Clock::tickIndex(clock);
  long long right = left;
  // Example: a run from tick 4 to 7 whose clock gives indexes 4, 5 and 7 draws spans 4–5 and 7–7.
  // Indexes 4, 5 and 5 give one span, 4–5.
  for (long long tick = run.startTick + 1; tick < run.endTick; ++tick) {
    clock = Clock::afterTick(clock);
    long long column = Clock::tickIndex(clock);
    if (column > right + 1) {
      drawExecutionSpan(static_cast<int>(left), static_cast<int>(right), markColor);
      left = column;
    }
    right = column;
  }
  drawExecutionSpan(static_cast<int>(left), static_cast<int>(right), markColor);
}

void Task::drawExecutionSpan(int left, int right, int markColor) {
  drawSpan(bitmap.get(), left, right, bitmap->h - 10, bitmap->h - 2, markColor);
  if (markColor == timeLine->transparentColor) {
    timeLine->showGridThrough(bitmap.get(), left, bitmap->h - 10, right, bitmap->h - 2);
  }
}

// ---- Servers: steps shared by the three policies ----

bool Task::acceptRequest(Aperiodic& request) {
  SporadicServer& s = *server;
  // Acceptance needs the request to have arrived and no request already accepted. The state moves
  // 0 to 1 first; 1 becomes 2 only with no higher-priority task busy, so the request can wait at 1
  // across ticks.
  if (s.tickTime < request.arrival || s.requestState == 2) return false;
  if (s.requestState == 0) s.requestState = 1;
  if (s.higherBusy != 0 || s.requestState != 1) return false;
  s.requestState = 2;
  request.accepted = s.tickTime;
  timeLine->print("Start run A: r %.1f at t %.1f\n", Clock::toUnits(request.arrival), Clock::toUnits(s.tickTime));
  return true;
}

void Task::decideService(const Aperiodic& request) {
  running = server->higherBusy == 0 && server->requestState == 2 && !budget->exhausted() &&
            executed < request.execution;
}

void Task::serveRequest(Aperiodic& request) {
  if (!running) return;
  // A negative start means not yet served; it is recorded once, at the first tick served.
  if (request.start < 0.0) request.start = server->tickTime;
  executed = Clock::afterTick(executed);
  timeLine->schedule.served(priority - 1, static_cast<int>(nextAperiodicIndex));
}

bool Task::recordFinish(Aperiodic& request) {
  if (executed < request.execution) return false;
  // Recorded once, at the end of the tick in which the service reached the request's execution.
  if (request.finish < 0.0) request.finish = Clock::endOfTick(server->tickTime);
  return true;
}

void Task::retireRequest() {
  server->requestState = 0;
  executed = 0.0;
  nextAperiodic();
}

// ---- Deferrable and polling servers ----

void Task::beginPeriodicServerStep() {
  SporadicServer& s = *server;
  s.tickTime = timeLine->currentTime;
  s.replenishPeriod = Clock::fromUnits(period);
  s.higherBusy = isHigherRunning() ? 1 : 0;
  // At time 0 the first refill is set one period ahead.
  if (s.tickTime == 0.0) s.nextReplenishTime = s.replenishPeriod;
}

void Task::refillAtPeriod() {
  SporadicServer& s = *server;
  // Refills only in the tick whose index equals the scheduled one, then schedules the next one
  // period later.
  if (Clock::tickIndex(s.tickTime) != Clock::tickIndex(s.nextReplenishTime)) return;
  budget->replenishAll();
  s.nextReplenishTime = Clock::sum(s.nextReplenishTime, s.replenishPeriod);
}

void Task::serveCurrentRequest() {
  Aperiodic* request = getAperiodic();
  if (!request) return;
  acceptRequest(*request);
  decideService(*request);
  serveRequest(*request);
  if (recordFinish(*request)) {
    running = false;
    retireRequest();
  }
}

void Task::runDeferrableServer() {
  beginPeriodicServerStep();
  // The tick just served is charged now, so a completing tick costs nothing.
  if (running) budget->consume();
  refillAtPeriod();
  serveCurrentRequest();
}

// Charges after serving, whereas the deferrable server charges for the previous tick's service
// before serving.
void Task::runPoolingServer() {
  beginPeriodicServerStep();
  refillAtPeriod();
  serveCurrentRequest();
  // Capacity not used in this tick is lost.
  if (running) {
    budget->consume();
  } else {
    budget->consumeAll();
  }
}

// ---- Simple sporadic server ----

void Task::trackHigherBusy() {
  SporadicServer& s = *server;
  bool higher = isHigherRunning();
  // While higher-priority execution lasts, its end holds the horizon; the real end is taken at the
  // first tick without it.
  if (s.higherBusy == 0 && higher) {
    s.higherBusy = 1;
    s.higherBusyStart = s.tickTime;
  } else if (s.higherBusy == 1) {
    if (!higher) {
      s.higherBusy = 0;
      s.higherBusyEnd = s.tickTime;
    } else {
      s.higherBusyEnd = Clock::fromUnits(timeLine->timeSize);
    }
  }
}

void Task::updateSystemBusy() {
  bool busy = isHigherRunning() || isLowerRunning() || running || lowerTaskWillRun() ||
              (executed < work && !budget->exhausted());
  server->systemBusy = busy ? 1 : 0;
}

void Task::replenishSporadic() {
  SporadicServer& s = *server;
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
  // Example: previous index 9, due 10, now 11 because the clock skipped 10: 9 < 10 < 11, so it is
  // due.
  return due == now || (previousTickIndex < due && due < now);
}

void Task::setEffectiveReplenishTime() {
  SporadicServer& s = *server;
  // A run that began in the tick a higher-priority interval ended counts from the later of that
  // interval's start and the last refill. A run that began after it counts from its own start.
  // Otherwise the effective time stays as it was.
  if (Clock::tickIndex(s.higherBusyEnd) == Clock::tickIndex(s.runStartTime)) {
    s.effectiveReplenishTime = std::max(s.higherBusyStart, s.lastReplenishTime);
  } else if (s.runStartTime > s.higherBusyEnd) {
    s.effectiveReplenishTime = s.runStartTime;
  }
  s.nextReplenishTime = Clock::sum(s.effectiveReplenishTime, s.replenishPeriod);
}

void Task::runSampleSporadicServer() {
  SporadicServer& s = *server;
  bool replenishedThisTick = false;
  // Read before tickTime is overwritten, so a due index skipped since the previous tick is still
  // caught.
  long long previousTickIndex = Clock::tickIndex(s.tickTime);
  s.tickTime = timeLine->currentTime;
  s.replenishPeriod = Clock::fromUnits(period);
  trackHigherBusy();
  updateSystemBusy();
  if (s.tickTime == 0.0) {
    s.effectiveReplenishTime = 0.0;
    s.lastReplenishTime = 0.0;
    s.nextReplenishTime = s.replenishPeriod;
    budget->replenishAll();
    replenishedThisTick = true;
    timeLine->print("Sporadic Server initialized (%s%d)...\n", name.c_str(), priority);
  }
  if (s.runStartTime > s.nextReplenishTime) {
    // The scheduled replenishment lies before this run began: refill once empty.
    if (budget->exhausted()) {
      replenishSporadic();
      replenishedThisTick = true;
    }
  } else if (s.systemBusy == 0 && s.nextReplenishTime > s.tickTime) {
    // The system is idle: bring the replenishment forward to the next release.
    Time nextBusy = getNextBusyTime();
    if (s.nextReplenishTime > nextBusy) s.nextReplenishTime = nextBusy;
  }
  if (replenishmentDue(previousTickIndex)) {
    replenishSporadic();
    replenishedThisTick = true;
  }
  // Reset each tick; only decideService sets it again, and only while a request is current.
  running = false;
  if (Aperiodic* request = getAperiodic()) {
    if (acceptRequest(*request)) s.runStartTime = s.tickTime;
    decideService(*request);
    serveRequest(*request);
    // A finished request stays current until a replenishment retires it.
    if (recordFinish(*request) && replenishedThisTick) retireRequest();
  }
  // Charged while serving, and also while an accepted request waits with no higher-priority task
  // busy.
  if (running || (s.requestState == 2 && s.higherBusy == 0)) budget->consume();
  if (Clock::tickIndex(s.tickTime) == Clock::tickIndex(s.runStartTime)) setEffectiveReplenishTime();
}

// ---- Row image ----

void Task::make(BITMAP* chart, int top) {
  bitmap = createBand(chart, top, kRowHeight);
  BITMAP* row = bitmap.get();
  int black = makecol(0, 0, 0);
  line(row, 0, row->h - 1, row->w, row->h - 1, black);
  drawTimeMarks();
  drawRequests();
  timeLine->textOnRow(row, title(), 5, 5, black);
}

std::string Task::title() const { return format("%s(%d, %.1f)", name.c_str(), period, computation); }

void Task::drawTimeMarks() {
  BITMAP* row = bitmap.get();
  int black = makecol(0, 0, 0);
  int counter = 0;
  for (int k = 0; k < timeLine->timeSize; ++k) {
    int markHeight = 3;
    // Column 0 is short; with period 5 the tall marks fall at k = 5, 10, …, drawn at x = 50, 100,
    // …. Simple sporadic server rows have no tall marks.
    if (counter == period && kind != kSimpleSporadic) {
      markHeight = 20;
      counter = 0;
    }
    drawColumn(row, 10 * k, row->h - 1, row->h - markHeight, black);
    ++counter;
  }
}

void Task::drawRequests() {
  BITMAP* row = bitmap.get();
  for (std::size_t i = 0; i < aperiodics.size(); ++i) {
    const Aperiodic& request = *aperiodics[i];
    // Neighbouring requests put their labels at alternating heights.
    int textTop = i % 2 == 0 ? 15 : 25;
    int x = markerColumn(Clock::toUnits(request.arrival));
    line(row, x, row->h - 1, x, textTop + 10, request.color);
    // A marker in the transparent colour leaves the grid as it was.
    timeLine->showGridThrough(row, x, textTop + 10, x, row->h - 1);
    timeLine->textOnRow(row,
                        format("A:%.1f,%.1f", Clock::toUnits(request.arrival), Clock::toUnits(request.execution)),
                        x, textTop, request.color);
  }
}

// ---- Requests ----

Aperiodic* Task::addAperiodic(Time arrival, Time execution, int color) {
  aperiodics.push_back(std::make_unique<Aperiodic>(arrival, execution, color));
  return aperiodics.back().get();
}

Aperiodic* Task::getAperiodic() const {
  return nextAperiodicIndex < aperiodics.size() ? aperiodics[nextAperiodicIndex].get() : nullptr;
}

void Task::nextAperiodic() { ++nextAperiodicIndex; }

void Task::orderAperiodic() {
  // The exchange sort's order for equal arrivals decides the order in which the server sees them.
  sortByExchange(aperiodics, [](const std::unique_ptr<Aperiodic>& request) { return request->arrival; });
}

void Task::showAperiodicResponseTime() const {
  for (const auto& request : aperiodics) {
    timeLine->print("(A: r=%.1f, e=%.1f) - RT:%.1f\n", Clock::toUnits(request->arrival),
                Clock::toUnits(request->execution), Clock::toUnits(request->getResponseTime()));
  }
}
