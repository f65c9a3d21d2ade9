// The JSON report: the requests of each server's worked example against the
// report and standard output it already writes, the shape and values of the
// document, and NAME.json written whole.
#include <cstdio>
#include <regex>

#include "base/Format.h"
#include "report/JsonReport.h"
#include "report/ReportFiles.h"
#include "testing/TestSupport.h"

namespace {

using nlohmann::json;

// The document as NAME.json holds it, without its final newline.
std::string documentText(const LoadedSet& loaded) {
  // The document is streamed into an anonymous temporary file and read back; out.good() is checked
  // before reading, so a failed write shows up as its own test failure and not only as a parse
  // error in a caller.
  std::FILE* file = std::tmpfile();
  JsonStream out(file);
  writeScheduleJson(out, loaded.name, loaded.taskSet, loaded.analysis, loaded.simulator.schedule);
  EXPECT_TRUE(out.good());
  return readAndCloseTemporary(file);
}

// json::parse throws on text that is not one complete JSON value, so every test that uses this
// also checks that the stream closed all its arrays and objects.
json scheduleJson(const LoadedSet& loaded) { return json::parse(documentText(loaded)); }

// Loads examples/NAME.in from the source tree under the given protocol and runs its simulation;
// whatever the run printed to standard output is handed back through printed when it is not null.
std::unique_ptr<LoadedSet> simulatedExample(const std::string& name, std::string* printed = nullptr,
                                            Protocol protocol = Protocol::kNone) {
  auto loaded =
      loadTaskSet(name, readFile(std::string(PLENVAR_SOURCE_DIR) + "/examples/" + name + ".in"), nullptr, protocol);
  // Both streams are captured so the run writes nothing to the test log; standard error is read
  // back only to end its capture, and is dropped.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  loaded->simulator.run();
  testing::internal::GetCapturedStderr();
  std::string output = testing::internal::GetCapturedStdout();
  if (printed) *printed = output;
  return loaded;
}

// Each request's accepted clock is the one its "Start run" line prints, and
// its sinceStart the RT of NAME.out; responseTime counts from the arrival.
TEST(JsonRequests, AgreeWithTheReportOfEachServerExample) {
  for (const char* name : {"polling", "deferrable", "sporadic"}) {
    SCOPED_TRACE(name);
    ScratchDirectory scratch;
    auto loaded = simulatedExample(name);
    json document = scheduleJson(*loaded);
    std::string startLines;
    std::string reportLines;
    for (const json& task : document["tasks"]) {
      for (const json& request : task["requests"]) {
        // ASSERT returns from the whole test body, so a single request that is not served ends the
        // checks of the examples still to come as well.
        ASSERT_EQ(request["outcome"], "served");
        // Rebuilt with the same %.1f format as the printed lines, so the comparison holds after
        // rounding. For example, an accepted clock of 3.0000002 on the drifting clock prints as
        // "at t 3.0".
        startLines += format("Start run A: r %.1f at t %.1f\n", request["arrival"].get<double>(),
                             request["accepted"].get<double>());
        reportLines += format("\t(A: r=%.1f, e=%.1f) - RT:%.1f\n", request["arrival"].get<double>(),
                              request["execution"].get<double>(), request["sinceStart"].get<double>());
        // This is exact equality of doubles: responseTime must be, to the bit, the difference
        // taken in double of the two widened values the document prints.
        EXPECT_EQ(request["responseTime"].get<double>(),
                  request["finish"].get<double>() - request["arrival"].get<double>());
        // A request is accepted no later than its first run starts. The two can differ, which is
        // why both keys exist.
        EXPECT_LE(request["accepted"].get<double>(), request["start"].get<double>());
      }
    }
    // Without any requests, both the comparison with NAME.out and the comparison with standard
    // output would pass with empty strings.
    ASSERT_FALSE(startLines.empty()) << "no requests";
    std::string expectedOut = readFile(std::string(PLENVAR_SOURCE_DIR) + "/examples/" + name + ".out");
    // find needs the lines as one unbroken block inside NAME.out, in the document's order: task by
    // task, then request by request.
    EXPECT_NE(expectedOut.find(reportLines), std::string::npos) << reportLines;
    std::string expectedStdout = readFile(std::string(PLENVAR_SOURCE_DIR) + "/examples/" + name + ".stdout");
    std::string printedStarts;
    // Every "Start run A:" line recorded in NAME.stdout is collected in order. Equality then
    // checks the count and the order of the requests, not only their values.
    std::regex startLine("Start run A: [^\n]*\n");
    for (std::sregex_iterator it(expectedStdout.begin(), expectedStdout.end(), startLine), end; it != end; ++it) {
      printedStarts += it->str();
    }
    EXPECT_EQ(startLines, printedStarts);
  }
}

// Requests given to a periodic task are never served; one that a server
// started but could not finish within the horizon is open.
TEST(JsonRequests, UnservedAndOpen) {
  ScratchDirectory scratch;
  // The test expects the request read after the periodic line on task 0 and the one after the
  // server line on task 1. The three trailing fields of that second line appear below as its
  // color, #010203.
  auto loaded = loadTaskSet("set",
                              "periodic 5 1 0 0 0\naperiodic 2 1 0 0 0\n"
                              "deferrable_server 10 0.5 0 0 255\naperiodic 95 30 1 2 3\n");
  simulate(*loaded);
  json document = scheduleJson(*loaded);
  const json& periodicRequest = document["tasks"][0]["requests"][0];
  EXPECT_EQ(periodicRequest["outcome"], "unserved");
  // An unserved request never got past its arrival, so every time from acceptance on is null.
  for (const char* key : {"accepted", "start", "finish", "responseTime", "sinceStart"}) {
    EXPECT_TRUE(periodicRequest[key].is_null()) << key;
  }
  const json& longRequest = document["tasks"][1]["requests"][0];
  EXPECT_EQ(longRequest["outcome"], "open");
  // An open request did start running, so start is a number, but it has no finish and so no
  // sinceStart.
  EXPECT_TRUE(longRequest["start"].is_number());
  EXPECT_TRUE(longRequest["finish"].is_null());
  EXPECT_TRUE(longRequest["sinceStart"].is_null());
  EXPECT_EQ(longRequest["color"], "#010203");
}

// Numbers are the values the simulation holds, widened to double, and read
// back from the text as the same double.
TEST(JsonDocument, HoldsTheSimulationsValues) {
  ScratchDirectory scratch;
  // This runs on the drifting clock, the default. Its 1001 ticks for a horizon of 100 are ten
  // ticks per time unit, counting both tick 0 and tick 1000.
  auto loaded = simulatedExample("polling");
  json document = scheduleJson(*loaded);
  EXPECT_EQ(document["format"], "plenvar-schedule");
  EXPECT_EQ(document["version"], 1);
  EXPECT_EQ(document["taskSet"], "polling");
  EXPECT_EQ(document["horizon"], 100);
  EXPECT_EQ(document["ticks"], 1001);
  EXPECT_EQ(document["clock"], "drifting");
  // The analysis holds a float; comparing with it widened shows the document adds no rounding of
  // its own.
  EXPECT_EQ(document["tests"]["utilisation"].get<double>(), static_cast<double>(loaded->analysis.utilisation));
  // The literal is a float, so the expected value is that float widened, not the nearest double to
  // the decimal.
  EXPECT_EQ(document["tests"]["bound"].get<double>(), static_cast<double>(0.82842714f));
  EXPECT_EQ(document["tests"]["utilisationAccepted"], true);
  EXPECT_EQ(document["tests"]["responseTimeAccepted"], true);

  const json& server = document["tasks"][0];
  EXPECT_EQ(server["name"], "PS1");
  EXPECT_EQ(server["kind"], "pooling_server");
  EXPECT_EQ(server["color"], "#0000ff");
  // A server has no jobs of its own, so it has an empty array rather than a missing key.
  EXPECT_EQ(server["jobs"], json::array());
  EXPECT_EQ(server["budget"]["capacity"].get<double>(), 1.0 - 0.1);
  // On the drifting clock the accepted time is a float slightly above 1, and the document keeps
  // exactly that float.
  EXPECT_EQ(server["requests"][1]["accepted"].get<double>(), static_cast<double>(1.0000001f));
  EXPECT_EQ(server["runs"][1]["request"], 1);

  const json& periodic = document["tasks"][1];
  EXPECT_EQ(periodic["name"], "T2");
  EXPECT_EQ(periodic["responseTimeBound"].get<double>(), 5.0);
  EXPECT_EQ(periodic["schedulable"], true);
  EXPECT_FALSE(periodic.contains("budget"));
  // A periodic task's runs serve no request, so their request is null, and the task has no budget
  // key at all.
  EXPECT_TRUE(periodic["runs"][0]["request"].is_null());
  const json& first = periodic["jobs"][0];
  const Schedule::Job& job = loaded->simulator.schedule.tasks[1].jobs[0];
  EXPECT_EQ(first["finish"].get<double>(), static_cast<double>(job.finish));
  // release is promoted to double before the subtraction, so this is the double difference of the
  // two widened values, as at the request check above.
  EXPECT_EQ(first["responseTime"].get<double>(), static_cast<double>(job.finish) - job.release);
  // A job that met its deadline has null here; only missed jobs carry their deadline, as the next
  // test shows.
  EXPECT_TRUE(first["deadline"].is_null());
  EXPECT_EQ(periodic["summary"]["jobs"], 10);
  EXPECT_EQ(periodic["summary"]["met"], 10);
}

TEST(JsonDocument, MissedJobsCarryTheirDeadline) {
  ScratchDirectory scratch;
  auto loaded = loadTaskSet("set", "periodic 4 2 0 0 0\nperiodic 6 3 0 0 0\n");
  testing::internal::CaptureStderr();
  simulate(*loaded);
  testing::internal::GetCapturedStderr();
  json document = scheduleJson(*loaded);
  const json& task = document["tasks"][1];
  EXPECT_EQ(task["schedulable"], false);
  EXPECT_EQ(task["responseTimeBound"].get<double>(), 7.0);
  EXPECT_EQ(document["tests"]["responseTimeAccepted"], false);
  EXPECT_EQ(task["jobs"][0]["outcome"], "missed");
  // deadlineTick is a tick count, so it is compared as an exact whole number on either clock.
  EXPECT_EQ(task["jobs"][0]["deadlineTick"], 61);
  EXPECT_TRUE(task["jobs"][0]["finish"].is_null());
  // The summary counts jobs by outcome: eight missed and one still open.
  EXPECT_EQ(task["summary"]["missed"], 8);
  EXPECT_EQ(task["summary"]["open"], 1);
  // The literal is the float the simulation holds, printed as a double, so its digits do not stop
  // at the first decimal.
  EXPECT_EQ(task["summary"]["worstResponseTime"].get<double>(), 5.100019454956055);
}

// The document is streamed in the bytes nlohmann-json's dump() gives for it,
// members in key order, for every example on both clocks: NAME.json is what
// it was when the document was built whole.
TEST(JsonDocument, StreamedAsDumpWritesIt) {
  // Clock::useExact is global state, so it is reset to the drifting clock after the loop for the
  // tests that follow.
  for (bool exact : {false, true}) {
    Clock::useExact(exact);
    for (const char* name : {"demo", "polling", "deferrable", "sporadic", "overloaded"}) {
      SCOPED_TRACE(std::string(name) + (exact ? ", exact clock" : ", drifting clock"));
      ScratchDirectory scratch;
      auto loaded = simulatedExample(name);
      std::string text = documentText(*loaded);
      // dump() writes objects with sorted keys, no spaces and its own number format. Equality
      // therefore shows the streamed bytes use that same key order and number text.
      EXPECT_EQ(text, json::parse(text).dump());
    }
  }
  Clock::useExact(false);
}

// The HTML page's compact copy holds the document: read back as the page
// reads it (ticks counted from the one before, the clock of a tick from the
// stretches), its jobs, runs and budget steps are the document's to the bit,
// and every other key is the document's.
json pageDocument(const LoadedSet& loaded) {
  std::FILE* file = std::tmpfile();
  JsonStream out(file);
  writeSchedulePage(out, loaded.name, loaded.taskSet, loaded.analysis, loaded.simulator.schedule);
  return json::parse(readAndCloseTemporary(file));
}

// Without clockStretches (the exact clock), a tick's clock is tick / 10. Otherwise each stretch is
// [first tick, clock at that tick, clock per tick], and the last stretch in array order that
// starts at or before the tick is used. For example, [20, 2.0, 0.1] gives tick 25 the clock 2.0 +
// 5 * 0.1 = 2.5. Callers need some stretch to start at or before every tick they ask for.
double clockOf(const json& page, double tick) {
  if (!page.contains("clockStretches")) return tick / 10;
  const json* in = nullptr;
  for (const json& stretch : page["clockStretches"])
    if (stretch[0].get<double>() <= tick) in = &stretch;
  return (*in)[1].get<double>() + (tick - (*in)[0].get<double>()) * (*in)[2].get<double>();
}

// Each job is a triple: its release tick counted from the previous job's release, ticks to its
// finish, and ticks to its deadline, with a negative value standing for null. For example,
// [0,12,-1, 40,-1,61] gives a job released at tick 0 that finishes at tick 12, then one released
// at tick 40 with no finish and a deadline at tick 101.
json readJobs(const json& page, const json& triples) {
  json jobs = json::array();
  double tick = 0;
  for (std::size_t i = 0; i < triples.size(); i += 3) {
    tick += triples[i].get<double>();
    double toFinish = triples[i + 1], toDeadline = triples[i + 2];
    double release = clockOf(page, tick);
    json finish = toFinish < 0 ? json() : json(toFinish == 0 ? release : clockOf(page, tick + toFinish));
    jobs.push_back({{"releaseTick", tick}, {"release", release}, {"finish", finish},
                    {"deadline", toDeadline < 0 ? json() : json(clockOf(page, tick + toDeadline))}});
  }
  return jobs;
}

// Each run is a pair: the ticks from the previous run's end to this start, then its length. For
// example, [5,3, 2,4] gives runs over ticks 5–8 and 10–14. runRequests runs in parallel with these
// pairs, and a negative entry or a missing array gives a null request.
json readRuns(const json& page, const json& pairs, const json* requests) {
  json runs = json::array();
  double tick = 0;
  for (std::size_t i = 0; i < pairs.size(); i += 2) {
    double start = tick += pairs[i].get<double>();
    tick += pairs[i + 1].get<double>();
    json request = requests && (*requests)[i / 2] >= 0 ? (*requests)[i / 2] : json();
    runs.push_back({{"startTick", start}, {"start", clockOf(page, start)}, {"endTick", tick},
                    {"end", clockOf(page, tick)}, {"request", request}});
  }
  return runs;
}

// Each step is the ticks from the previous step, followed by the budget level, which is copied
// unchanged.
json readSteps(const json& pairs) {
  json steps = json::array();
  double tick = 0;
  for (std::size_t i = 0; i < pairs.size(); i += 2) {
    tick += pairs[i].get<double>();
    steps.push_back({{"tick", tick}, {"level", pairs[i + 1]}});
  }
  return steps;
}

// A task's locking in the page, read back as NAME.json has it: its jobs'
// blocking, its held stretches in order (the document's, run after run,
// as each lies within one run) and its waits with the index of their job.
json readLocking(const json& page, const json& task) {
  // Blocking is stored in ticks and divided by 10 on either clock. For example, 20 ticks becomes
  // the 2.0 of the last test.
  json blocking = json::array();
  for (const json& ticks : task["blocking"]) blocking.push_back(ticks.get<double>() / 10.0);
  json held = json::array();
  double tick = 0;
  const json& quads = task["held"];
  // Each held stretch is a quad: the gap from the previous stretch's end, its length, an index
  // into the task's sections (negative for no resource), and the priority it ran at. Only ticks
  // are kept, with no clock times.
  for (std::size_t i = 0; i < quads.size(); i += 4) {
    double start = tick += quads[i].get<double>();
    tick += quads[i + 1].get<double>();
    int section = quads[i + 2];
    json resource = section < 0 ? json() : task["sections"][section]["resource"];
    held.push_back({{"startTick", start}, {"endTick", tick}, {"resource", resource}, {"priority", quads[i + 3]}});
  }
  json waits = json::array();
  double start = 0;
  std::size_t job = 0;
  const json& fives = task["waits"];
  // Each wait is five numbers. Its start counts from the previous wait's start, not from its end;
  // its length follows; its job counts from the previous wait's job, so several waits of one job
  // add 0; then come a page task index for the blocker and a page resource index. For example,
  // [20,20,0,2,0] is job 0, waiting over ticks 20–40 behind the name of task 2, on resources[0].
  for (std::size_t i = 0; i < fives.size(); i += 5) {
    start += fives[i].get<double>();
    double end = start + fives[i + 1].get<double>();
    job += fives[i + 2].get<std::size_t>();
    waits.push_back({{"job", job}, {"startTick", start}, {"endTick", end}, {"start", clockOf(page, start)},
                     {"end", clockOf(page, end)}, {"blocker", page["tasks"][fives[i + 3].get<int>()]["name"]},
                     {"resource", page["resources"][fives[i + 4].get<int>()]}});
  }
  return {{"blocking", blocking}, {"held", held}, {"waits", waits}};
}

// The same of a task in NAME.json.
json documentLocking(const json& task) {
  // Each job's blocking is collected in job order, and each of its waits is tagged with that job's
  // index, as readLocking derives it. Held stretches are joined run after run.
  json blocking = json::array(), held = json::array(), waits = json::array();
  for (std::size_t j = 0; j < task["jobs"].size(); ++j) {
    blocking.push_back(task["jobs"][j]["blocking"]);
    for (json wait : task["jobs"][j]["waits"]) {
      wait["job"] = j;
      waits.push_back(wait);
    }
  }
  for (const json& run : task["runs"]) {
    for (const json& stretch : run["held"]) held.push_back(stretch);
  }
  return {{"blocking", blocking}, {"held", held}, {"waits", waits}};
}

// Only the keys of from that read has.
json keysOf(const json& from, const json& read) {
  // Each entry of from is cut down to the keys of read's first entry. read must be non-empty,
  // which the callers check, so that the page's reduced entries can be compared with the
  // document's fuller ones.
  json kept = json::array();
  for (std::size_t i = 0; i < from.size(); ++i) {
    json entry;
    for (auto& item : read[0].items()) entry[item.key()] = from[i][item.key()];
    kept.push_back(entry);
  }
  return kept;
}

// The sets with sections, under protocols that make them wait, inherit and
// deadlock, hold their locking too; a set without has none of it.
TEST(JsonPage, HoldsTheDocument) {
  const struct {
    const char* name;
    Protocol protocol;
  } examples[] = {{"overloaded", Protocol::kNone},   {"polling", Protocol::kNone},
                  {"dm_meets", Protocol::kNone},     {"inversion_none", Protocol::kNone},
                  {"inversion_pip", Protocol::kPip}, {"chained_pip", Protocol::kPip},
                  {"deadlock_pip", Protocol::kPip},  {"inversion_pcp", Protocol::kPcp}};
  // This counts waits over every example and both clocks, so the final check fails if the locking
  // comparison never saw a wait.
  std::size_t waits = 0;
  for (bool exact : {false, true}) {
    Clock::useExact(exact);
    for (const auto& example : examples) {
      SCOPED_TRACE(std::string(example.name) + (exact ? ", exact clock" : ", drifting clock"));
      ScratchDirectory scratch;
      auto loaded = simulatedExample(example.name, nullptr, example.protocol);
      json document = scheduleJson(*loaded);
      json page = pageDocument(*loaded);
      // Stretches are written only for the drifting clock; the exact clock's ticks map by tick /
      // 10.
      EXPECT_EQ(page.contains("clockStretches"), !exact);
      for (std::size_t t = 0; t < document["tasks"].size(); ++t) {
        json& task = page["tasks"][t];
        const json& full = document["tasks"][t];
        ASSERT_EQ(task.contains("waits"), loaded->taskSet.hasSections());
        if (task.contains("waits")) {
          json locking = readLocking(page, task);
          EXPECT_EQ(locking, documentLocking(full));
          waits += locking["waits"].size();
          // Once checked, the compact locking keys are erased so that the whole-page comparison at
          // the end does not see them.
          for (const char* key : {"blocking", "held", "waits"}) task.erase(key);
        }
        json jobs = readJobs(page, task["jobs"]);
        json runs = readRuns(page, task["runs"], task.contains("runRequests") ? &task["runRequests"] : nullptr);
        ASSERT_EQ(jobs.size(), full["jobs"].size());
        ASSERT_EQ(runs.size(), full["runs"].size());
        if (!jobs.empty()) {
          EXPECT_EQ(jobs, keysOf(full["jobs"], jobs));
        }
        if (!runs.empty()) {
          EXPECT_EQ(runs, keysOf(full["runs"], runs));
        }
        // After their check, the compact arrays are swapped for the document's and runRequests is
        // dropped. What the final equality then tests is every remaining key.
        task["jobs"] = full["jobs"];
        task["runs"] = full["runs"];
        task.erase("runRequests");
        if (task.contains("budget")) {
          json steps = readSteps(task["budget"]["steps"]);
          EXPECT_EQ(steps, full["budget"]["steps"]);
          task["budget"]["steps"] = full["budget"]["steps"];
        }
      }
      // clockStretches exists only in the page, so it is removed before the pages are compared
      // whole.
      page.erase("clockStretches");
      EXPECT_EQ(page, document);
    }
  }
  Clock::useExact(false);
  EXPECT_GT(waits, 0u) << "no wait compared";
}

TEST(JsonFile, WrittenWholeAndAnnounced) {
  ScratchDirectory scratch;
  auto loaded = simulatedExample("deferrable");
  testing::internal::CaptureStdout();
  EXPECT_TRUE(saveScheduleJson("deferrable", loaded->taskSet, loaded->analysis, loaded->simulator.schedule));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Writting deferrable.json...\n");
  // The file on disk parses to the same value as the document streamed in memory.
  EXPECT_EQ(json::parse(readFile("deferrable.json")), scheduleJson(*loaded));
  EXPECT_FALSE(temporaryFilesLeft());
}

}  // namespace

namespace {

// The classic inversion under pip on the exact clock:
// H's first job waits on S behind L from 2 to 4 and L runs that stretch at
// H's priority; a set without sections has none of these keys.
TEST(JsonDocument, SectionsGiveBlockingWaitsAndHeldStretches) {
  ExactClockScope exact;
  Transcript silent(true);
  TaskSet set = TaskSetReader::readText("set.in", kClassicInversion, silent);
  // The protocol is set on the task set before analyseTaskSet and the Simulator take it, so both
  // of them work under pip.
  set.protocol = Protocol::kPip;
  Analysis analysis = analyseTaskSet(set, silent);
  Simulator simulator(set, silent);
  simulator.run();
  std::FILE* file = std::tmpfile();
  JsonStream out(file);
  writeScheduleJson(out, "set", set, analysis, simulator.schedule);
  json document = json::parse(readAndCloseTemporary(file));
  EXPECT_EQ(document["protocol"], "pip");
  EXPECT_EQ(document["resources"], json::parse(R"(["S"])"));
  // A set with sections always has a deadlocks key, which here is an empty array.
  EXPECT_EQ(document["deadlocks"], json::array());
  const json& high = document["tasks"][0];
  EXPECT_EQ(high["sections"], json::parse(R"([{"color":"#ffa0a0","length":1.0,"resource":"S","start":0.0}])"));
  // The blocking equals the one wait's span, ticks 20 to 40, which is 2.0 on the exact clock.
  EXPECT_EQ(high["jobs"][0]["blocking"], 2.0);
  EXPECT_EQ(high["jobs"][0]["waits"], json::parse(R"([{"blocker":"T3","end":4.0,"endTick":40,"resource":"S",
                                                       "start":2.0,"startTick":20}])"));
  // L's first run is split wherever its resource or priority changes. It holds no resource over
  // ticks 0–10 and holds S at its own priority 3 over ticks 10–20. From tick 20, when H starts
  // waiting, it runs at priority 1, inherited from H, until it releases S at tick 40.
  EXPECT_EQ(document["tasks"][2]["runs"][0]["held"],
            json::parse(R"([{"endTick":10,"priority":3,"resource":null,"startTick":0},
                            {"endTick":20,"priority":3,"resource":"S","startTick":10},
                            {"endTick":40,"priority":1,"resource":"S","startTick":20}])"));
  ScratchDirectory scratch;
  // A set without sections gets none of the locking keys, at the document, task, job or run level.
  auto plain = loadTaskSet("plain", "periodic 20 2 255 0 0\n");
  plain->simulator.run();
  json without = scheduleJson(*plain);
  for (const char* key : {"protocol", "resources", "deadlocks"}) EXPECT_FALSE(without.contains(key)) << key;
  EXPECT_FALSE(without["tasks"][0].contains("sections"));
  EXPECT_FALSE(without["tasks"][0]["jobs"][0].contains("blocking"));
  EXPECT_FALSE(without["tasks"][0]["runs"][0].contains("held"));
}

}  // namespace
