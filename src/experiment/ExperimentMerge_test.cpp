// The merge of shard files refuses what cannot be one run's CSV: overlaps,
// gaps, other seeds, foreign headers and broken rows.
#include "experiment/ExperimentMerge.h"

#include "testing/TestSupport.h"

namespace {

std::string row(long long k, int seed = 1) {
  return std::to_string(k) + "," + std::to_string(seed) + ",10,0.5,0.5,100,1,1,1,0,0.5\n";
}

std::string file(std::initializer_list<long long> ks, int seed = 1) {
  std::string text = csvHeader() + "\n";
  for (long long k : ks) text += row(k, seed);
  return text;
}

std::string mergeMessage(const std::vector<std::string>& paths) {
  ExperimentSummary summary;
  try {
    mergeShardFiles(paths, summary);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "merged";
}

TEST(ExperimentMerge, SortsRowsOfInterleavedShards) {
  ScratchDirectory scratch;
  writeFile("a.csv", file({1, 3, 5}));
  writeFile("b.csv", file({0, 2, 4}));
  ExperimentSummary summary;
  EXPECT_EQ(mergeShardFiles({"a.csv", "b.csv"}, summary), file({0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(summary.table(),
            "utilisation      sets  bound  response-time  simulation\n"
            "0.5                 6  1.000          1.000       1.000\n");
}

struct Refusal {
  const char* name;
  std::string first;
  std::string second;
  std::string message;
};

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
        Refusal{"overlap", file({0, 1, 2}), file({2, 3}),
                "set 2 is in both a.csv line 4 and b.csv line 2; shards must not overlap"},
        Refusal{"gap", file({0, 1}), file({4, 5, 9}),
                "5 sets are missing: 2 to 3, 6 to 8; expected every set from 0 to 9"},
        Refusal{"single_missing", file({1}), file({2}), "1 sets are missing: 0; expected every set from 0 to 2"},
        Refusal{"other_seed", file({0, 2}), file({1}, 5),
                "a.csv line 2 has seed 1 but b.csv line 2 has seed 5; expected the shards of one run"},
        Refusal{"no_header", row(0), file({1}),
                "a.csv line 1 is '0,1,10,0.5,0.5,100,1,1,1,0,0.5'; expected the header '" + csvHeader() + "'"},
        Refusal{"broken_row", file({0}) + "1,1,10\n", file({2}), "a.csv line 3: 3 columns; expected 11"}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

TEST(ExperimentMerge, NamesAFewGapsAndCountsAll) {
  ScratchDirectory scratch;
  writeFile("a.csv", file({0, 2, 4, 6, 8, 10, 12, 14}));
  EXPECT_EQ(mergeMessage({"a.csv"}), "7 sets are missing: 1, 3, 5, 7, 9, ...; expected every set from 0 to 14");
}

TEST(ExperimentMerge, RefusesAFileItCannotRead) {
  ScratchDirectory scratch;
  EXPECT_EQ(mergeMessage({"none.csv"}), "cannot read none.csv");
}

}  // namespace
