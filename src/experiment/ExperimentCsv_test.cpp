// CSV rows read back to the same numbers, bit for bit, and malformed rows
// are refused with the column that is wrong.
#include "experiment/ExperimentCsv.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

// Compares bytes rather than using ==, so 0.0 and -0.0 count as different, and a double equals
// itself only if every bit is the same.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The default layout is rm alone and not grouped, so the names are plain and the row has 6 + 5 =
// 11 columns.
TEST(ExperimentCsv, HeaderNamesTheColumns) {
  EXPECT_EQ(csvHeader(),
            "k,seed,tasks,targetUtilisation,actualUtilisation,hyperperiod,utilisationAccepted,"
            "responseTimeAccepted,simulationAccepted,missedJobs,worstResponseOverPeriod");
}

TEST(ExperimentCsv, LineHasEveryColumn) {
  ExperimentRow row;
  row.k = 12;
  // The largest uint64 is written in full, with no sign and no exponent.
  row.seed = 18446744073709551615ULL;
  row.tasks = 10;
  // 0.5 + 7 * 0.05 is not the double nearest 0.85, so its shortest exact form needs the trailing
  // 1.
  row.targetUtilisation = 0.5 + 7 * 0.05;
  row.actualUtilisation = 0.1 + 0.2;
  row.hyperperiod = 1000;
  // Fields in order: utilisationAccepted, responseTimeAccepted, simulationAccepted, missedJobs,
  // worstResponseOverPeriod; bools are written as 0 and 1.
  row.verdicts = {{false, true, true, 0, 0.75}};
  EXPECT_EQ(csvLine(row),
            "12,18446744073709551615,10,0.8500000000000001,0.30000000000000004,1000,0,1,1,0,0.75\n");
}

// Under several policies, or with deadlines, each policy has a group of
// five columns named after it; the row reads back to the same verdicts.
TEST(ExperimentCsv, GroupsEachPolicysColumns) {
  // Two groups give 6 + 2 * 5 = 16 columns, and edf's exact test is named demandAccepted.
  CsvLayout layout{{Policy::kRm, Policy::kEdf}, true};
  EXPECT_EQ(csvHeader(layout),
            "k,seed,tasks,targetUtilisation,actualUtilisation,hyperperiod,"
            "rm.utilisationAccepted,rm.responseTimeAccepted,rm.simulationAccepted,rm.missedJobs,"
            "rm.worstResponseOverPeriod,edf.utilisationAccepted,edf.demandAccepted,edf.simulationAccepted,"
            "edf.missedJobs,edf.worstResponseOverPeriod");
  ExperimentRow row;
  row.k = 4;
  row.seed = 2;
  row.tasks = 3;
  row.targetUtilisation = 1.0;
  row.actualUtilisation = 1.0;
  row.hyperperiod = 10;
  row.verdicts = {{false, false, false, 3, 0.4}, {true, true, true, 0, 1.0}};
  // 1.0 is written as 1, its shortest form.
  std::string line = "4,2,3,1,1,10,0,0,0,3,0.4,1,1,1,0,1\n";
  EXPECT_EQ(csvLine(row), line);
  // parseCsvLine takes the line without its newline, so the last character is cut off.
  ExperimentRow back = parseCsvLine(line.substr(0, line.size() - 1), layout);
  ASSERT_EQ(back.verdicts.size(), 2u);
  EXPECT_EQ(back.verdicts[0].missedJobs, 3);
  EXPECT_TRUE(back.verdicts[1].responseTimeAccepted);
  EXPECT_EQ(csvLine(back), line);
  try {
    // The 2 is in the 13th cell, edf.demandAccepted.
    parseCsvLine("4,2,3,1,1,10,0,0,0,3,0.4,1,2,1,0,1", layout);
    ADD_FAILURE() << "a verdict of 2 was read";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "column edf.demandAccepted is '2'; expected 0 or 1");
  }
  // The 11 cells of a one-policy row fall short of this layout's 16.
  EXPECT_THROW(parseCsvLine("4,2,3,1,1,10,0,0,0,3,0.4", layout), std::invalid_argument);  // one policy's row
}

// A set that was not simulated leaves the simulation's three cells empty.
TEST(ExperimentCsv, SetNotSimulatedHasEmptyCells) {
  ExperimentRow row;
  row.k = 3;
  row.seed = 1;
  row.tasks = 2;
  row.targetUtilisation = 0.5;
  row.actualUtilisation = 0.5;
  row.hyperperiod = -1;
  // missedJobs -1 empties all three simulation cells, so the false and the 0.0 here are not
  // written.
  row.verdicts = {{true, false, false, -1, 0.0}};
  EXPECT_EQ(csvLine(row), "3,1,2,0.5,0.5,-1,1,0,,,\n");
  ExperimentRow back = parseCsvLine("3,1,2,0.5,0.5,-1,1,0,,,");
  EXPECT_FALSE(back.verdicts[0].simulated());
  EXPECT_EQ(back.verdicts[0].missedJobs, -1);
  EXPECT_EQ(csvLine(back), csvLine(row));
}

TEST(ExperimentCsv, DoublesReadBackExactly) {
  // Includes the smallest subnormal (5e-324), a value near the bottom of the normal range, and
  // sums whose shortest forms need 17 digits; multiplying by 7 and dividing by 3 gives more such
  // values.
  const double values[] = {0.1, 1.0 / 3.0, 0.1 + 0.2, 1e-300, 5e-324, 123456789.125, 2.0 / 3.0 * 1e10, 0.0};
  for (double value : values) {
    ExperimentRow row;
    row.targetUtilisation = value;
    row.actualUtilisation = value * 7;
    // One verdict matches the default layout's single group, so the line parses back.
    row.verdicts.push_back(Verdict{});
    row.verdicts[0].worstResponseOverPeriod = value / 3;
    std::string line = csvLine(row);
    ExperimentRow back = parseCsvLine(line.substr(0, line.size() - 1));
    EXPECT_TRUE(sameBits(back.targetUtilisation, row.targetUtilisation)) << line;
    EXPECT_TRUE(sameBits(back.actualUtilisation, row.actualUtilisation)) << line;
    EXPECT_TRUE(sameBits(back.verdicts[0].worstResponseOverPeriod, row.verdicts[0].worstResponseOverPeriod)) << line;
    EXPECT_EQ(csvLine(back), line);
  }
}

// name becomes the test's suffix, and message is the exact what() text expected.
struct BadLine {
  const char* name;
  const char* line;
  const char* message;
};

// Prints only the case name in failure output.
void PrintTo(const BadLine& c, std::ostream* out) { *out << c.name; }

class BadLineTest : public testing::TestWithParam<BadLine> {};

TEST_P(BadLineTest, IsRefusedNamingTheColumn) {
  const BadLine& c = GetParam();
  try {
    parseCsvLine(c.line);
    ADD_FAILURE() << "accepted " << c.line;
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), c.message);
  }
}

// The column count is checked before any cell: a trailing comma adds a 12th empty cell. An empty
// cell is refused unless all three simulation cells are empty, and a -1 written in missedJobs is
// refused while the simulation cells are filled.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadLineTest,
    testing::Values(BadLine{"too_few", "1,2,3", "3 columns; expected 11"},
                    BadLine{"too_many", "1,1,10,0.5,0.5,10,1,1,1,0,0.5,", "12 columns; expected 11"},
                    BadLine{"k_not_a_number", "x,1,10,0.5,0.5,10,1,1,1,0,0.5",
                            "column k is 'x'; expected a number"},
                    BadLine{"flag_two", "1,1,10,0.5,0.5,10,2,1,1,0,0.5",
                            "column utilisationAccepted is '2'; expected 0 or 1"},
                    BadLine{"trailing_text", "1,1,10,0.5x,0.5,10,1,1,1,0,0.5",
                            "column targetUtilisation is '0.5x'; expected a number"},
                    BadLine{"empty_seed", "1,,10,0.5,0.5,10,1,1,1,0,0.5", "column seed is ''; expected a number"},
                    BadLine{"some_simulation_cells_empty", "1,1,10,0.5,0.5,10,1,1,,0,0.5",
                            "column simulationAccepted is ''; expected 0 or 1"},
                    BadLine{"missed_jobs_negative", "1,1,10,0.5,0.5,10,1,1,0,-1,0",
                            "column missedJobs is -1; expected 0 or more, or the three simulation cells empty"}),
    [](const testing::TestParamInfo<BadLine>& info) { return info.param.name; });

TEST(Hyperperiod, IsTheLeastCommonMultipleOrMinusOneBeyondRange) {
  // lcm(4, 6, 10) = 60.
  EXPECT_EQ(hyperperiodOf({{4, 1.0}, {6, 1.0}, {10, 1.0}}), 60);
  EXPECT_EQ(hyperperiodOf({{7, 1.0}}), 7);
  std::vector<GeneratedTask> primes;
  for (int p : {1009, 1013, 1019, 1021, 1031, 1033, 1039}) primes.push_back({p, 1.0});
  // The product of the seven primes, about 1.2e21, passes 2^63 - 1 (about 9.2e18).
  EXPECT_EQ(hyperperiodOf(primes), -1);  // about 1.2e21
  // Consecutive integers share no factor, so the lcm is their product, about 4.6e18, which still
  // fits.
  EXPECT_EQ(hyperperiodOf({{INT_MAX, 1.0}, {INT_MAX - 1, 1.0}}), static_cast<long long>(INT_MAX) * (INT_MAX - 1));
}

}  // namespace
