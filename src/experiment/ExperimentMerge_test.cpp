// The merge of shard files refuses what cannot be one run's CSV: other
// settings, overlaps, gaps (a missing last shard too), foreign headers,
// broken or cut rows, and files that are no files of rows.
#include "experiment/ExperimentMerge.h"

#include <sys/stat.h>

#include "experiment/ExperimentSettings.h"
#include "testing/TestSupport.h"

namespace {

// Builds one data row of 11 comma-separated columns, k first and seed second, ending in a newline;
// the "broken_row" case relies on that count of 11.
std::string row(long long k, int seed = 1) {
  return std::to_string(k) + "," + std::to_string(seed) + ",10,0.5,0.5,100,1,1,1,0,0.5\n";
}

// The settings line of a run of one step of total sets, with change made to
// its options; and with the header after it.
std::string settings(long long total, void (*change)(ExperimentOptions&) = nullptr) {
  // Setting from equal to to gives stepCount() of 1, so totalSets() equals total and every k from
  // 0 to total - 1 is at utilisation 0.5.
  ExperimentOptions options;
  options.utilisationFrom = options.utilisationTo = 0.5;
  options.sets = total;
  if (change) change(options);
  // The trailing newline is added here; the settings_line_of_another_spelling case cuts it off
  // again to get the bare line.
  return ExperimentSettings(options).line() + "\n";
}

std::string head(long long total, void (*change)(ExperimentOptions&) = nullptr) {
  return settings(total, change) + csvHeader() + "\n";
}

std::string file(std::initializer_list<long long> ks, long long total, void (*change)(ExperimentOptions&) = nullptr) {
  std::string text = head(total, change);
  for (long long k : ks) text += row(k);
  return text;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // Replaces only the first occurrence of from; each case that calls it passes a from that is
  // present in the text.
  return text.replace(text.find(from), from.size(), to);
}

// Returns the std::runtime_error's text, or "merged" when the merge throws nothing, so each case
// can compare the whole message.
std::string mergeMessage(const std::vector<std::string>& paths) {
  ExperimentSummary summary;
  try {
    mergeShardFiles(paths, summary);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "merged";
}

// a.csv holds the odd sets and b.csv the even sets of a 6-set run; the merge must interleave them
// into k order.
TEST(ExperimentMerge, SortsRowsOfInterleavedShards) {
  ScratchDirectory scratch;
  writeFile("a.csv", file({1, 3, 5}, 6));
  writeFile("b.csv", file({0, 2, 4}, 6));
  ExperimentSummary summary;
  // The expected text is built by file() itself, so the merged CSV must match a single run's file
  // byte for byte.
  EXPECT_EQ(mergeShardFiles({"a.csv", "b.csv"}, summary), file({0, 1, 2, 3, 4, 5}, 6));
  EXPECT_EQ(summary.table(),
            "utilisation  actual      sets  bound [95%]           response-time [95%]   simulated  simulation [95%]\n"
            "0.5          0.5000         6  1.000 [0.610, 1.000]  1.000 [0.610, 1.000]          6  1.000 [0.610, 1.000]\n");
}

// One refusal case: its test name, the texts of a.csv and b.csv, and the exact message the merge
// must give.
struct Refusal {
  const char* name;
  std::string first;
  std::string second;
  std::string message;
};

// Makes gtest print only the case's name on failure, not the two file texts, one of which is a
// megabyte long.
void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }

class RefusalTest : public testing::TestWithParam<Refusal> {};

TEST_P(RefusalTest, SaysWhatIsWrongAndWhere) {
  ScratchDirectory scratch;
  const Refusal& c = GetParam();
  writeFile("a.csv", c.first);
  writeFile("b.csv", c.second);
  EXPECT_EQ(mergeMessage({"a.csv", "b.csv"}), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusalTest,
    testing::Values(
        Refusal{"overlap", file({0, 1, 2}, 4), file({2, 3}, 4),
                "set 2 is in both a.csv line 5 and b.csv line 3; shards must not overlap"},
        Refusal{"gap", file({0, 1}, 10), file({4, 5, 9}, 10),
                "5 sets are missing: 2 to 3, 6 to 8; expected every set from 0 to 9"},
        Refusal{"single_missing", file({1}, 3), file({2}, 3), "1 sets are missing: 0; expected every set from 0 to 2"},
        Refusal{"missing_last_shard", file({0, 2}, 4), file({1}, 4),
                "1 sets are missing: 3; expected every set from 0 to 3"},
        Refusal{"other_seed", file({0, 2}, 3), file({1}, 3, [](ExperimentOptions& o) { o.seed = 5; }),
                "a.csv has --seed 1 but b.csv has --seed 5; expected the shards of one run"},
        Refusal{"other_tasks", file({0}, 2), file({1}, 2, [](ExperimentOptions& o) { o.tasks = 5; }),
                "a.csv has --tasks 10 but b.csv has --tasks 5; expected the shards of one run"},
        Refusal{"other_hyperperiod", file({0}, 2), file({1}, 2, [](ExperimentOptions& o) { o.periods.hyperperiod = 360; }),
                "a.csv has --hyperperiod 1000 but b.csv has --hyperperiod 360; expected the shards of one run"},
        Refusal{"other_period_choice", file({0}, 2), file({1}, 2, [](ExperimentOptions& o) { o.periods.hyperperiod = 0; }),
                "a.csv has --hyperperiod 1000 but b.csv has --periods 10:1000; expected the shards of one run"},
        Refusal{"other_version", file({0}, 2),
                replaced(file({1}, 2), "plenvar " PLENVAR_VERSION " ", "plenvar 0.9 "),
                "a.csv was written by plenvar " PLENVAR_VERSION " but b.csv by plenvar 0.9; expected the shards of "
                "one run"},
        Refusal{"no_settings_line", csvHeader() + "\n" + row(0), file({1}, 2),
                "a.csv line 1: '" + csvHeader().substr(0, 40) + "...' is not a settings line; expected '# plenvar "
                "VERSION experiment OPTIONS...'"},
        Refusal{"settings_line_of_another_spelling", file({0}, 2),
                replaced(file({1}, 2), "--utilisation-to 0.5 ", "--utilisation-to 0.50 "),
                "b.csv line 1: the settings line is not as plenvar writes it; expected '" +
                    settings(2).substr(0, settings(2).size() - 1) + "'"},
        Refusal{"no_header", settings(2) + row(0), file({1}, 2),
                "a.csv line 2 is '0,1,10,0.5,0.5,100,1,1,1,0,0.5'; expected the header '" + csvHeader() + "'"},
        Refusal{"broken_row", file({0}, 3) + "1,1,10\n", file({2}, 3), "a.csv line 4: 3 columns; expected 11"},
        Refusal{"last_line_cut_inside_a_field", file({0, 1}, 4) + "2,1,10,0.5,0.5,100,1,1,1,0,0.", file({3}, 4),
                "a.csv ends within line 5, '2,1,10,0.5,0.5,100,1,1,1,0,0.', which has no newline; expected whole "
                "rows (was the file cut short?)"},
        Refusal{"negative_k", file({0}, 4), file({1}, 4) + row(-1),
                "b.csv line 4: k is -1; expected 0 to 3, as the run has 4 sets"},
        Refusal{"largest_k", file({0}, 4), head(4) + row(9223372036854775807LL),
                "b.csv line 3: k is 9223372036854775807; expected 0 to 3, as the run has 4 sets"},
        Refusal{"escape_sequences_shown_escaped", file({0}, 2),
                file({1}, 2) + "\x1b[2J\x1b[31m,1,10,0.5,0.5,100,1,1,1,0,0.5\n",
                "b.csv line 4: column k is '\\x1b[2J\\x1b[31m'; expected a number"},
        Refusal{"megabyte_line_shortened", file({0}, 2) + std::string(1 << 20, '7') + "\n", file({1}, 2),
                "a.csv line 4 is longer than 4096 bytes: '" + std::string(40, '7') +
                    "...'; expected a row of an experiment's CSV"}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// A 15-set run with only the even sets 0 to 14 lacks the seven odd sets 1 to 13; the message names
// the first five, then "...", yet counts all seven.
TEST(ExperimentMerge, NamesAFewGapsAndCountsAll) {
  ScratchDirectory scratch;
  writeFile("a.csv", file({0, 2, 4, 6, 8, 10, 12, 14}, 15));
  EXPECT_EQ(mergeMessage({"a.csv"}), "7 sets are missing: 1, 3, 5, 7, 9, ...; expected every set from 0 to 14");
}

// Files that are not shards at all: the reason comes from the system, and a
// device that never ends a line is read no further than the longest row.
TEST(ExperimentMerge, RefusesWhatIsNoFileOfRows) {
  ScratchDirectory scratch;
  // A directory to hand to the merge, so that reading it fails with the system's reason.
  mkdir("shards", 0755);
  EXPECT_EQ(mergeMessage({"none.csv"}), "cannot read none.csv: No such file or directory");
  EXPECT_EQ(mergeMessage({"shards"}), "cannot read shards: Is a directory");
  std::string zeros;
  // Each zero byte is shown as the four characters \x00; forty of them form the shortened start of
  // the line that the message quotes.
  for (int i = 0; i < 40; ++i) zeros += "\\x00";
  EXPECT_EQ(mergeMessage({"/dev/zero"}),
            "/dev/zero line 1 is longer than 4096 bytes: '" + zeros + "...'; expected a row of an experiment's CSV");
}

}  // namespace
