// plenvar_without_allegro: links the layers that must build without Allegro
// (model, input, analysis, sim, report and experiment) and nothing else, so
// that it links at all is the proof. Run as a test, it reads a task set from
// memory, simulates it, writes its JSON report to standard output and judges
// the same periodic tasks as the experiment does; it fails unless all three
// agree that the set is schedulable.
#include <cstdio>
#include <exception>
#include <string>

#include "experiment/ExperimentJudge.h"
#include "report/JsonReport.h"
#include "input/TaskSetReader.h"
#include "sim/Simulator.h"

int main() {
  const std::string text = "periodic 5 1.0 255 0 0\nperiodic 10 2.0 0 0 255\n";
  try {
    Transcript silent(true);
    TaskSet set = TaskSetReader::readText("memory.in", text, silent);
    Analysis analysis = analyseTaskSet(set, silent);
    Simulator simulator(set, silent);
    simulator.run();
    std::FILE* file = std::tmpfile();
    JsonStream out(file);
    writeScheduleJson(out, "memory", set, analysis, simulator.schedule);
    std::string document(static_cast<std::size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    bool read = std::fread(&document[0], 1, document.size(), file) == document.size();
    std::fclose(file);
    if (!read) return 1;
    std::printf("%s\n", document.c_str());
    nlohmann::json report = nlohmann::json::parse(document);
    Verdict verdict = judgeTaskSet({{5, 1.0}, {10, 2.0}});
    bool agreed = report["tests"]["responseTimeAccepted"] == true && verdict.utilisationAccepted &&
                  verdict.responseTimeAccepted && verdict.simulationAccepted;
    return agreed ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
