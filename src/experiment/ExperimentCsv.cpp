/*
 * Writes and reads the experiment CSV, one row per generated set. columnNames fixes the column
 * order: six set columns, then five verdict columns for each policy of the layout. csvHeader and
 * csvLine write that order, and parseCsvLine checks a line against it before Cells reads each
 * field. Numbers are written and read with std::to_chars and std::from_chars, which ignore the
 * locale. A set that was not simulated has three empty simulation cells and missedJobs -1.
 */
#include "experiment/ExperimentCsv.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/Format.h"
#include "input/TaskSetFile.h"
#include "model/Hyperperiod.h"

namespace {

const char* const kSetColumns[] = {"k", "seed", "tasks", "targetUtilisation", "actualUtilisation", "hyperperiod"};
const char* const kVerdictColumns[] = {"utilisationAccepted", "responseTimeAccepted", "simulationAccepted",
                                       "missedJobs", "worstResponseOverPeriod"};
constexpr std::size_t kSetColumnCount = sizeof kSetColumns / sizeof kSetColumns[0];
constexpr std::size_t kVerdictColumnCount = sizeof kVerdictColumns / sizeof kVerdictColumns[0];

// When grouped, each name is prefixed with its policy's name and a dot. Under EDF the
// response-time column is named demandAccepted instead. Ungrouped names have no prefix, so they
// repeat if more than one policy is listed.
std::vector<std::string> columnNames(const CsvLayout& layout) {
  std::vector<std::string> names(std::begin(kSetColumns), std::end(kSetColumns));
  for (Policy policy : layout.policies) {
    std::string prefix = layout.grouped ? std::string(policyName(policy)) + "." : "";
    for (const char* column : kVerdictColumns) {
      bool demand = policy == Policy::kEdf && std::string(column) == "responseTimeAccepted";
      names.push_back(prefix + (demand && layout.grouped ? "demandAccepted" : column));
    }
  }
  return names;
}

std::vector<std::string> splitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  std::string field;
  while (std::getline(stream, field, ',')) fields.push_back(field);
  // getline drops an empty last field, so "1,0,," would give three fields instead of four. A row
  // whose last verdict was not simulated ends in ",," and needs this.
  if (!line.empty() && line.back() == ',') fields.push_back("");
  return fields;
}

// The cells of a line with the names of their columns.
class Cells {
 public:
  Cells(std::vector<std::string> fields, std::vector<std::string> names)
      : fields(std::move(fields)), names(std::move(names)) {}

  template <typename Number>
  Number number(std::size_t column) const {
    const std::string& field = fields[column];
    Number value{};
    // The whole field must be consumed, so "12x" or " 12" is rejected rather than read as 12. A
    // negative field is rejected for an unsigned Number.
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || error != std::errc() || end != field.data() + field.size()) {
      throw std::invalid_argument(
          format("column %s is %s; expected a number", names[column].c_str(), TaskSetFile::quoted(field).c_str()));
    }
    return value;
  }

  bool flag(std::size_t column) const {
    const std::string& field = fields[column];
    if (field != "0" && field != "1") {
      throw std::invalid_argument(
          format("column %s is %s; expected 0 or 1", names[column].c_str(), TaskSetFile::quoted(field).c_str()));
    }
    return field == "1";
  }

  // The verdict whose five cells start at column; its three simulation
  // cells are all empty for a set that was not simulated.
  Verdict verdict(std::size_t column) const {
    Verdict verdict{};
    verdict.utilisationAccepted = flag(column);
    verdict.responseTimeAccepted = flag(column + 1);
    // All three cells must be empty together; if only some are empty, flag or number throws on the
    // empty one.
    if (fields[column + 2].empty() && fields[column + 3].empty() && fields[column + 4].empty()) {
      verdict.missedJobs = -1;
      return verdict;
    }
    verdict.simulationAccepted = flag(column + 2);
    verdict.missedJobs = number<long long>(column + 3);
    // Only -1, set above, may mean "not simulated", so a negative count read from the file is
    // refused.
    if (verdict.missedJobs < 0) {
      throw std::invalid_argument(format("column %s is %lld; expected 0 or more, or the three simulation cells empty",
                                         names[column + 3].c_str(), verdict.missedJobs));
    }
    verdict.worstResponseOverPeriod = number<double>(column + 4);
    return verdict;
  }

 private:
  std::vector<std::string> fields;
  std::vector<std::string> names;
};

std::string verdictCells(const Verdict& v) {
  // The unsimulated case gives ",1,0,,,": a leading comma after the previous cell, two flags, then
  // three empty cells. A simulated verdict gives, for example, ",1,0,1,0,0.75".
  std::string simulation = v.missedJobs < 0 ? ",," : format("%d,%lld,", v.simulationAccepted, v.missedJobs) +
                                                          shortestDouble(v.worstResponseOverPeriod);
  return format(",%d,%d,", v.utilisationAccepted, v.responseTimeAccepted) + simulation;
}

}  // namespace

std::string shortestDouble(double value) {
  char text[32];
  // With no format given, the result is the shortest text that from_chars reads back to the same
  // double; 32 characters hold any double.
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string csvHeader(const CsvLayout& layout) {
  std::string header;
  for (const std::string& name : columnNames(layout)) header += (header.empty() ? "" : ",") + name;
  return header;
}

std::string csvLine(const ExperimentRow& row) {
  std::string line = format("%lld,%llu,%d,", row.k, static_cast<unsigned long long>(row.seed), row.tasks) +
                     shortestDouble(row.targetUtilisation) + "," + shortestDouble(row.actualUtilisation) +
                     format(",%lld", row.hyperperiod);
  for (const Verdict& verdict : row.verdicts) line += verdictCells(verdict);
  return line + "\n";
}

ExperimentRow parseCsvLine(const std::string& line, const CsvLayout& layout) {
  std::vector<std::string> fields = splitFields(line);
  std::vector<std::string> names = columnNames(layout);
  // One policy needs 6 + 5 = 11 fields and two need 16; any other count is rejected before a cell
  // is read.
  if (fields.size() != names.size()) {
    throw std::invalid_argument(format("%zu columns; expected %zu", fields.size(), names.size()));
  }
  Cells cells(std::move(fields), std::move(names));
  ExperimentRow row;
  row.k = cells.number<long long>(0);
  row.seed = cells.number<unsigned long long>(1);
  row.tasks = cells.number<int>(2);
  row.targetUtilisation = cells.number<double>(3);
  row.actualUtilisation = cells.number<double>(4);
  row.hyperperiod = cells.number<long long>(5);
  for (std::size_t i = 0; i < layout.policies.size(); ++i) {
    // Verdicts are pushed in layout.policies order, which is the order csvLine writes row.verdicts
    // in.
    row.verdicts.push_back(cells.verdict(kSetColumnCount + i * kVerdictColumnCount));
  }
  return row;
}

long long hyperperiodOf(const std::vector<GeneratedTask>& tasks) {
  // An empty set gives 1. A negative result from hyperperiodWith ends the fold at once and gives
  // -1.
  long long hyperperiod = 1;
  for (const GeneratedTask& task : tasks) {
    hyperperiod = hyperperiodWith(hyperperiod, task.period);
    if (hyperperiod < 0) return -1;
  }
  return hyperperiod;
}
