#include "experiment/ExperimentMerge.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "experiment/ExperimentCsv.h"
#include "base/Format.h"

namespace {

// A row with where it came from.
struct SourceRow {
  ExperimentRow row;  // the row as read
  std::string line;   // its text, without the newline
  std::string where;  // "FILE line N"
  std::size_t order;  // rows read before it, over all files
};

void readShardFile(const std::string& path, std::vector<SourceRow>& rows) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(format("cannot read %s", path.c_str()));
  std::string line;
  if (!std::getline(in, line) || line != csvHeader()) {
    throw std::runtime_error(format("%s line 1 is '%s'; expected the header '%s'", path.c_str(), line.c_str(),
                                    csvHeader().c_str()));
  }
  for (long long number = 2; std::getline(in, line); ++number) {
    std::string where = format("%s line %lld", path.c_str(), number);
    try {
      rows.push_back({parseCsvLine(line), line, where, rows.size()});
    } catch (const std::invalid_argument& error) {
      throw std::runtime_error(where + ": " + error.what());
    }
  }
}

void checkOneRun(const std::vector<SourceRow>& rows) {
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].row.k == rows[i - 1].row.k) {
      throw std::runtime_error(format("set %lld is in both %s and %s; shards must not overlap", rows[i].row.k,
                                      rows[i - 1].where.c_str(), rows[i].where.c_str()));
    }
    if (rows[i].row.seed != rows[0].row.seed) {
      throw std::runtime_error(format("%s has seed %llu but %s has seed %llu; expected the shards of one run",
                                      rows[0].where.c_str(), static_cast<unsigned long long>(rows[0].row.seed),
                                      rows[i].where.c_str(), static_cast<unsigned long long>(rows[i].row.seed)));
    }
  }
}

// Every k from 0 to the last must be present; the first few missing ranges
// are named, with the count of all missing sets.
void checkNoGaps(const std::vector<SourceRow>& rows) {
  const int kRangesNamed = 5;
  std::string named;
  int ranges = 0;
  long long missing = 0;
  long long expected = 0;
  for (const SourceRow& source : rows) {
    long long k = source.row.k;
    if (k > expected && ranges++ < kRangesNamed) {
      named += format("%s%lld", ranges > 1 ? ", " : "", expected);
      if (k - 1 > expected) named += format(" to %lld", k - 1);
    }
    missing += k - expected;
    expected = k + 1;
  }
  if (missing == 0) return;
  throw std::runtime_error(format("%lld sets are missing: %s%s; expected every set from 0 to %lld", missing,
                                  named.c_str(), ranges > kRangesNamed ? ", ..." : "", expected - 1));
}

}  // namespace

std::string mergeShardFiles(const std::vector<std::string>& paths, ExperimentSummary& summary) {
  std::vector<SourceRow> rows;
  for (const std::string& path : paths) readShardFile(path, rows);
  // Rows of equal k keep the order of the files, for the message that names them.
  std::sort(rows.begin(), rows.end(), [](const SourceRow& a, const SourceRow& b) {
    return a.row.k != b.row.k ? a.row.k < b.row.k : a.order < b.order;
  });
  checkOneRun(rows);
  checkNoGaps(rows);
  std::string text = csvHeader() + "\n";
  for (const SourceRow& source : rows) {
    text += source.line + "\n";
    summary.add(source.row);
  }
  return text;
}
