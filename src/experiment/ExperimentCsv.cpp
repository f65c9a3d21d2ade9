#include "experiment/ExperimentCsv.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "base/Format.h"
#include "input/TaskSetFile.h"
#include "model/Hyperperiod.h"

namespace {

const char* const kColumns[] = {"k",
                                "seed",
                                "tasks",
                                "targetUtilisation",
                                "actualUtilisation",
                                "hyperperiod",
                                "utilisationAccepted",
                                "responseTimeAccepted",
                                "simulationAccepted",
                                "missedJobs",
                                "worstResponseOverPeriod"};
constexpr std::size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];

std::vector<std::string> splitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  std::string field;
  while (std::getline(stream, field, ',')) fields.push_back(field);
  if (!line.empty() && line.back() == ',') fields.push_back("");
  return fields;
}

template <typename Number>
Number readNumber(const std::string& field, std::size_t column) {
  Number value{};
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (field.empty() || error != std::errc() || end != field.data() + field.size()) {
    throw std::invalid_argument(
        format("column %s is %s; expected a number", kColumns[column], TaskSetFile::quoted(field).c_str()));
  }
  return value;
}

bool readFlag(const std::string& field, std::size_t column) {
  if (field != "0" && field != "1") {
    throw std::invalid_argument(
        format("column %s is %s; expected 0 or 1", kColumns[column], TaskSetFile::quoted(field).c_str()));
  }
  return field == "1";
}

// The simulation's three cells, all empty for a set that was not simulated.
void readSimulation(const std::vector<std::string>& fields, Verdict& verdict) {
  if (fields[8].empty() && fields[9].empty() && fields[10].empty()) {
    verdict.simulationAccepted = false;
    verdict.missedJobs = -1;
    verdict.worstResponseOverPeriod = 0.0;
    return;
  }
  verdict.simulationAccepted = readFlag(fields[8], 8);
  verdict.missedJobs = readNumber<long long>(fields[9], 9);
  if (verdict.missedJobs < 0) {
    throw std::invalid_argument(format("column %s is %lld; expected 0 or more, or the three simulation cells empty",
                                       kColumns[9], verdict.missedJobs));
  }
  verdict.worstResponseOverPeriod = readNumber<double>(fields[10], 10);
}

}  // namespace

std::string shortestDouble(double value) {
  char text[32];
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string csvHeader() {
  std::string header;
  for (std::size_t i = 0; i < kColumnCount; ++i) header += (i ? "," : "") + std::string(kColumns[i]);
  return header;
}

std::string csvLine(const ExperimentRow& row) {
  const Verdict& v = row.verdict;
  std::string simulation = v.missedJobs < 0 ? ",," : format("%d,%lld,", v.simulationAccepted, v.missedJobs) +
                                                          shortestDouble(v.worstResponseOverPeriod);
  return format("%lld,%llu,%d,", row.k, static_cast<unsigned long long>(row.seed), row.tasks) +
         shortestDouble(row.targetUtilisation) + "," + shortestDouble(row.actualUtilisation) +
         format(",%lld,%d,%d,", row.hyperperiod, v.utilisationAccepted, v.responseTimeAccepted) + simulation + "\n";
}

ExperimentRow parseCsvLine(const std::string& line) {
  std::vector<std::string> fields = splitFields(line);
  if (fields.size() != kColumnCount) {
    throw std::invalid_argument(format("%zu columns; expected %zu", fields.size(), kColumnCount));
  }
  ExperimentRow row;
  row.k = readNumber<long long>(fields[0], 0);
  row.seed = readNumber<unsigned long long>(fields[1], 1);
  row.tasks = readNumber<int>(fields[2], 2);
  row.targetUtilisation = readNumber<double>(fields[3], 3);
  row.actualUtilisation = readNumber<double>(fields[4], 4);
  row.hyperperiod = readNumber<long long>(fields[5], 5);
  row.verdict.utilisationAccepted = readFlag(fields[6], 6);
  row.verdict.responseTimeAccepted = readFlag(fields[7], 7);
  readSimulation(fields, row.verdict);
  return row;
}

long long hyperperiodOf(const std::vector<GeneratedTask>& tasks) {
  long long hyperperiod = 1;
  for (const GeneratedTask& task : tasks) {
    hyperperiod = hyperperiodWith(hyperperiod, task.period);
    if (hyperperiod < 0) return -1;
  }
  return hyperperiod;
}
