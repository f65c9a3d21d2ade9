#include "experiment/ExperimentMerge.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "base/Format.h"
#include "base/Signals.h"
#include "experiment/ExperimentCsv.h"
#include "experiment/ExperimentSettings.h"
#include "input/TaskSetFile.h"

namespace {

// A row is about a hundred bytes; a longer line is no row, and reading stops
// there rather than holding it whole (/dev/zero never ends its first line).
constexpr std::size_t kLongestLine = 4096;

// A row with where it came from.
struct SourceRow {
  ExperimentRow row;  // the row as read
  std::string line;   // its text, without the newline
  std::string where;  // "FILE line N"
  std::size_t order;  // rows read before it, over all files
};

// Reads a shard file line by line, saying why whenever it cannot.
class ShardReader {
 public:
  explicit ShardReader(const std::string& path) : path(path), file(std::fopen(path.c_str(), "r")) {
    if (!file) fail();
  }
  ~ShardReader() { std::fclose(file); }
  ShardReader(const ShardReader&) = delete;
  ShardReader& operator=(const ShardReader&) = delete;

  // The next line, without its newline; false at the end of the file.
  // Throws std::runtime_error for a read error, a line longer than
  // kLongestLine, or a last line without its newline (a file cut short).
  bool next(std::string& line) {
    line.clear();
    for (;;) {
      int c = std::getc(file);
      if (c == '\n') {
        ++number;
        return true;
      }
      if (c == EOF && std::ferror(file)) {
        retryOrFail();
        continue;
      }
      if (c == EOF && line.empty()) return false;
      if (c == EOF) {
        throw std::runtime_error(format("%s ends within line %lld, %s, which has no newline; expected whole rows "
                                        "(was the file cut short?)",
                                        path.c_str(), number + 1, TaskSetFile::quoted(line).c_str()));
      }
      if (line.size() == kLongestLine) {
        throw std::runtime_error(format("%s line %lld is longer than %zu bytes: %s; expected a row of an "
                                        "experiment's CSV",
                                        path.c_str(), number + 1, kLongestLine, TaskSetFile::quoted(line).c_str()));
      }
      line += static_cast<char>(c);
    }
  }

  // "FILE line N" for the line last read.
  std::string where() const { return format("%s line %lld", path.c_str(), number); }

 private:
  // A read interrupted by a signal goes on, unless the signal asks to stop.
  void retryOrFail() {
    if (errno != EINTR) fail();
    throwIfStopped();
    std::clearerr(file);
  }

  [[noreturn]] void fail() const {
    throw std::runtime_error(format("cannot read %s: %s", path.c_str(), std::strerror(errno)));
  }

  std::string path;        // as the user gave it
  std::FILE* file;         // open for reading
  long long number = 0;    // lines read so far
};

// Reads the rows of a shard file into rows; returns its settings.
ExperimentSettings readShardFile(const std::string& path, std::vector<SourceRow>& rows) {
  ShardReader reader(path);
  std::string line;
  if (!reader.next(line)) throw std::runtime_error(format("%s is empty; expected an experiment's CSV", path.c_str()));
  std::optional<ExperimentSettings> settings;
  try {
    settings = ExperimentSettings::parse(line);
  } catch (const std::invalid_argument& error) {
    throw std::runtime_error(format("%s line 1: %s", path.c_str(), error.what()));
  }
  ExperimentOptions options = settings->options();
  long long total = options.totalSets();
  CsvLayout layout = options.layout();
  if (!reader.next(line) || line != csvHeader(layout)) {
    throw std::runtime_error(format("%s line 2 is %s; expected the header '%s'", path.c_str(),
                                    TaskSetFile::quoted(line).c_str(), csvHeader(layout).c_str()));
  }
  while (reader.next(line)) {
    std::string where = reader.where();
    try {
      ExperimentRow row = parseCsvLine(line, layout);
      if (row.k < 0 || row.k >= total) {
        throw std::invalid_argument(
            format("k is %lld; expected 0 to %lld, as the run has %lld sets", row.k, total - 1, total));
      }
      rows.push_back({row, line, where, rows.size()});
    } catch (const std::invalid_argument& error) {
      throw std::runtime_error(where + ": " + error.what());
    }
  }
  return *settings;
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

// Every k of the run's total must be present; the first few missing ranges
// are named, with the count of all missing sets.
void checkNoGaps(const std::vector<SourceRow>& rows, long long total) {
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
  if (total > expected && ranges++ < kRangesNamed) {
    named += format("%s%lld", ranges > 1 ? ", " : "", expected);
    if (total - 1 > expected) named += format(" to %lld", total - 1);
  }
  missing += total - expected;
  if (missing == 0) return;
  throw std::runtime_error(format("%lld sets are missing: %s%s; expected every set from 0 to %lld", missing,
                                  named.c_str(), ranges > kRangesNamed ? ", ..." : "", total - 1));
}

}  // namespace

std::string mergeShardFiles(const std::vector<std::string>& paths, ExperimentSummary& summary) {
  std::vector<SourceRow> rows;
  std::optional<ExperimentSettings> settings;
  for (const std::string& path : paths) {
    ExperimentSettings read = readShardFile(path, rows);
    if (!settings) settings = read;
    std::string difference = settings->difference(read, paths.front(), path);
    if (!difference.empty()) throw std::runtime_error(difference + "; expected the shards of one run");
  }
  // Rows of equal k keep the order of the files, for the message that names them.
  std::sort(rows.begin(), rows.end(), [](const SourceRow& a, const SourceRow& b) {
    return a.row.k != b.row.k ? a.row.k < b.row.k : a.order < b.order;
  });
  checkOneRun(rows);
  checkNoGaps(rows, settings->options().totalSets());
  CsvLayout layout = settings->options().layout();
  std::string text = settings->line() + "\n" + csvHeader(layout) + "\n";
  summary = ExperimentSummary(layout);
  for (const SourceRow& source : rows) {
    text += source.line + "\n";
    summary.add(source.row);
  }
  return text;
}
