// What happened in a simulation, recorded by the tick loop as it runs: the
// jobs of every periodic task with their outcome, every task's execution runs
// (for a server, with the request it served), every server's budget plot
// steps and, once the run ends, what became of each request. The JSON report, the miss report and later charts are drawn from
// this record alone. Ticks count the passes of the tick loop from 0.
//
// The record keeps ticks alone, in 32 bits (a horizon has fewer than 2^31
// ticks), and gives back their clocks from Clock::atTick when read: a job
// takes 16 bytes and a run 12, a quarter of what they take as read (Job,
// Run), which is what a long run without a chart holds most of.
// Appending costs no allocation while the capacity reserved up front from the
// horizon and the periods lasts; beyond it the vectors grow geometrically.
// A record that would be larger than kReserveBytes reserves nothing and
// grows as it fills, so that a long horizon holds only what it records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "model/Clock.h"
#include "model/TaskSet.h"


class Schedule {
 public:
  enum class Outcome : std::uint8_t { kOpen, kMet, kMissed };

  // One job of a periodic task: released by a tick that begins its period.
  struct Job {
    long long releaseTick;     // the tick that released it
    Time release;             // the clock during that tick
    long long startTick;       // the tick that last started it: its release, or the repeat of that tick index
    long long finishTick = -1;  // the tick in which it completed; -1 while unfinished
    Time finish = 0.0;       // the clock after that tick; meaningful once finished
    long long deadlineTick = -1;  // missed: the tick of the release that found it unfinished, else -1
    Time deadline = 0.0;     // the clock during that tick; meaningful once missed
    Outcome outcome = Outcome::kOpen;
  };

  // A maximal stretch of consecutive ticks in which a task executed (for a
  // server: served the same request).
  struct Run {
    long long startTick;  // the first tick of the run
    long long endTick;    // the tick after the last one
    Time start;           // the clock during the first tick
    Time end;             // the clock after the last tick
    int request;          // index into the server's requests by arrival; -1 for a periodic task
  };

  // The level of a budget at the end of a tick, recorded at tick 0 and
  // whenever it differs from the last step recorded.
  struct BudgetStep {
    long long tick;
    Time level;         // as the Clock counts time
    bool jump = false;  // reached by a full replenishment or a discard, not by single steps
  };

  // What became of one request given to a server.
  struct Service {
    static constexpr double kNotRecorded = -1.0;  // a time not recorded; any negative value counts as such
    Time accepted = kNotRecorded;  // clock of the tick in which the server accepted it
    Time start = kNotRecorded;     // clock of the first tick of service
    Time finish = kNotRecorded;    // clock of the completing tick plus one tick

    // finish - start once both are recorded, else 0.0. Measured from the
    // first tick of service, not from the arrival.
    Time responseTime() const { return finish < 0.0 || start < 0.0 ? 0.0 : finish - start; }
  };

  // Execution while the task held a section or ran at another priority
  // than its own: a maximal stretch of ticks with the same section held and
  // the same priority.
  struct HeldRun {
    long long startTick;
    long long endTick;  // the tick after the last one
    int section;        // index into the task's sections: the innermost held; -1 for none
    int priority;       // the position it ran at, 0 the highest: its own, inherited or a ceiling
  };

  // A stretch of ticks in which a job could not go on because another held
  // a resource: it was refused a lock, or (stack resource policy) its start.
  struct Wait {
    int task;            // the task index of the job that waited
    std::size_t job;     // the index of its job in the task's jobs
    long long startTick;
    long long endTick;   // the tick after the last one
    int resource;        // the resource held that kept it waiting
    int blocker;         // the task index of the job that held it
  };

  // Jobs that waited for each other in a cycle: none of them goes on until
  // its task's next release drops the job.
  struct Deadlock {
    long long tick;              // the tick in which the cycle closed
    std::vector<int> tasks;      // the task indexes in the cycle, each waiting for the next's resource
    std::vector<int> resources;  // the resource each of them waits for
  };

  // What the tick loop records of resources: only for a task set with
  // critical sections, empty otherwise.
  struct Locking {
    std::vector<std::vector<HeldRun>> runs;             // per task index, by start
    std::vector<std::vector<long long>> blockingTicks;  // per task index, per job: ticks in which a job of lower
                                                        // priority ran while it had work
    std::vector<Wait> waits;                            // by start
    std::vector<Deadlock> deadlocks;                    // by tick
  };

  static constexpr std::uint32_t kNoTick = UINT32_MAX;

  // A job as the record keeps it.
  struct KeptJob {
    std::uint32_t releaseTick;
    std::uint32_t finishTick;    // kNoTick while unfinished
    std::uint32_t deadlineTick;  // kNoTick unless missed
    std::uint16_t restarts;      // startTick - releaseTick
    Outcome outcome;
    bool metAtRelease;           // nothing to do: finished at its release's clock

    Job read() const;
  };

  // A run as the record keeps it.
  struct KeptRun {
    std::uint32_t startTick;
    std::uint32_t endTick;
    std::int32_t request;

    Run read() const;
  };

  // Entries as the record keeps them, read like a vector of what they stand
  // for (Job or Run), each made when it is read.
  template <typename Kept>
  class Entries {
   public:
    using value_type = decltype(std::declval<Kept>().read());

    class const_iterator {
     public:
      using iterator_category = std::input_iterator_tag;
      using value_type = Entries::value_type;
      using difference_type = std::ptrdiff_t;
      using pointer = void;
      using reference = value_type;

      explicit const_iterator(const Kept* at) : at(at) {}
      value_type operator*() const { return at->read(); }
      const_iterator& operator++() {
        ++at;
        return *this;
      }
      bool operator==(const const_iterator& other) const { return at == other.at; }
      bool operator!=(const const_iterator& other) const { return at != other.at; }

     private:
      const Kept* at;
    };

    std::size_t size() const { return kept.size(); }
    bool empty() const { return kept.empty(); }
    value_type operator[](std::size_t i) const { return kept[i].read(); }
    value_type back() const { return kept.back().read(); }
    const_iterator begin() const { return const_iterator(kept.data()); }
    const_iterator end() const { return const_iterator(kept.data() + kept.size()); }
    // All of them at once.
    operator std::vector<value_type>() const { return std::vector<value_type>(begin(), end()); }

   private:
    friend class Schedule;
    std::vector<Kept> kept;
  };
  using Jobs = Entries<KeptJob>;
  using Runs = Entries<KeptRun>;

  // What one task did, at the task's position in priority order.
  struct TaskRecord {
    Jobs jobs;  // periodic tasks only, by release
    Runs runs;  // by start
    // What the tick loop asks of the last job and the last run, kept beside
    // the vectors: with many tasks, a task's last entries are seldom still
    // in the processor's cache when its next job comes.
    long long lastStartTick = -2;  // jobs.back().startTick; -2 while there is no job
    bool lastJobOpen = false;      // jobs.back().outcome is kOpen
    long long lastRunEnd = -1;     // runs.back().endTick; -1 while there is no run
    int lastRunRequest = -1;       // runs.back().request
    std::vector<Service> requests;  // what became of each request written under the task, by arrival; set at the end
  };

  // Sizes the record for the set's tasks and budgets and reserves room for
  // what a simulation of its horizon usually records.
  void prepare(const TaskSet& set);

  // The bytes that the jobs of a horizon take at the least: one record for
  // every period that begins within it, whatever else happens.
  static long long leastBytes(const TaskSet& set);

  // Why a record of leastBytes cannot be held within memoryLimit bytes, the
  // limit that limitName names (see MemoryLimit), or an empty text when it can.
  static std::string sizeProblem(int horizon, long long leastBytes, long long memoryLimit,
                                 const std::string& limitName);

  static constexpr long long kReserveBytes = 64LL << 20;

  // The tick loop's hooks, in the order a tick calls them. Inline where
  // they run in every tick; what is rare (a new job, a new run) is not.
  void release(int task, Time work);  // the task's period begins in this tick
  // The periodic task executed; jobDone: its work is now complete.
  void ranPeriodic(int task, bool jobDone) {
    TaskRecord* record = recordOf(task);
    if (!record) return;
    extendOrStartRun(*record, -1);
    if (jobDone) meet(*record, tick);
  }
  // The server executed, serving this request.
  void served(int task, int request) {
    if (TaskRecord* record = recordOf(task)) extendOrStartRun(*record, request);
  }
  // The budget's level at the end of this tick; jump: it got there by a
  // full replenishment or a discard.
  void budgetLevel(int budget, Time level, bool jump) {
    if (!recording || budget < 0 || static_cast<std::size_t>(budget) >= budgetSteps.size()) return;
    std::vector<BudgetStep>& steps = budgetSteps[budget];
    if (steps.empty() || steps.back().level != level) steps.push_back(BudgetStep{tick, level, jump});
  }
  void endTick() { ++tick; }
  // Quiet ticks in a row (Simulator::runQuietTicks): the task that ran in the
  // last tick runs in all of them, and with jobDone its job completes in the
  // last of them; then the ticks pass.
  void extendRun(int task, long long ticks, bool jobDone) {
    TaskRecord* record = recordOf(task);
    if (!record || record->runs.empty()) return;
    record->runs.kept.back().endTick += static_cast<std::uint32_t>(ticks);
    record->lastRunEnd += ticks;
    if (jobDone) meet(*record, tick + ticks - 1);
  }
  void skipTicks(long long ticks) { tick += ticks; }
  // The task's job, if open, missed its deadline in this tick: found by the
  // next job's release, or after the last tick when the deadline is the
  // horizon's end.
  void missOpenJob(int task);

  // Whether the hooks record anything (default true); off only to measure
  // what keeping the record costs the tick loop.
  bool recording = true;

  std::vector<TaskRecord> tasks;                     // in priority order
  std::vector<std::vector<BudgetStep>> budgetSteps;  // in the order of the budgets
  Locking locking;                                   // resources: only for a set with sections
  long long tick = 0;       // passes of the tick loop so far; after the run, how many ran

 private:
  // The record of the task at this position, or null while not recording or
  // for a task outside the record (one built beside the simulator's list).
  TaskRecord* recordOf(int task) {
    if (!recording || task < 0 || static_cast<std::size_t>(task) >= tasks.size()) return nullptr;
    return &tasks[task];
  }
  // The run of the last tick goes on into this one, or a new run starts.
  void extendOrStartRun(TaskRecord& record, int request) {
    if (record.lastRunEnd == tick && record.lastRunRequest == request) {
      record.runs.kept.back().endTick = static_cast<std::uint32_t>(tick + 1);
      record.lastRunEnd = tick + 1;
      return;
    }
    startRun(record, request);
  }
  void startRun(TaskRecord& record, int request);
  // The open job, if any, completes in the tick finishTick.
  void meet(TaskRecord& record, long long finishTick);
  // The open job, if any, missed its deadline in this tick.
  void miss(TaskRecord& record);
};
