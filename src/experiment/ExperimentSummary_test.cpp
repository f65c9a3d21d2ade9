// The summary's shares and their 95% Wilson intervals, and its table with a
// step whose sets were not simulated.
#include "experiment/ExperimentSummary.h"

#include <gtest/gtest.h>

namespace {

struct WilsonCase {
  long long accepted, judged;
  double low, high;  // the interval, to 5 decimals
};

void PrintTo(const WilsonCase& c, std::ostream* out) { *out << c.accepted << " of " << c.judged; }

class WilsonTest : public testing::TestWithParam<WilsonCase> {};

TEST_P(WilsonTest, GivesTheScoreInterval) {
  const WilsonCase& c = GetParam();
  Share share = wilsonShare(c.accepted, c.judged);
  // The ratio is the plain quotient.
  EXPECT_DOUBLE_EQ(share.ratio, static_cast<double>(c.accepted) / c.judged);
  // Half a unit of the fifth decimal at which the reference ends are given.
  EXPECT_NEAR(share.low, c.low, 5e-6);
  EXPECT_NEAR(share.high, c.high, 5e-6);
}

// Reference values: (p + z^2/2n +- z sqrt(p(1-p)/n + z^2/4n^2)) / (1 + z^2/n),
// z = 1.96.
INSTANTIATE_TEST_SUITE_P(Shares, WilsonTest,
                         testing::Values(WilsonCase{0, 10, 0.0, 0.27753}, WilsonCase{10, 10, 0.72247, 1.0},
                                         WilsonCase{5, 10, 0.23659, 0.76341}, WilsonCase{1, 1, 0.20655, 1.0},
                                         WilsonCase{637, 1000, 0.60672, 0.66623},
                                         WilsonCase{198, 1000, 0.17448, 0.22383}));

// One verdict in which all three judges agree. missedJobs is 0 when accepted, 2 when simulated and
// refused, and -1 when not simulated.
ExperimentRow row(double target, double actual, bool accepted, bool simulated) {
  ExperimentRow r;
  r.targetUtilisation = target;
  r.actualUtilisation = actual;
  r.verdicts = {{accepted, accepted, accepted, simulated ? (accepted ? 0 : 2) : -1, 0.5}};
  return r;
}

// Step 0.5 gets three rows, two accepted: 0.667. Two of them are simulated, one accepted: 0.500.
// The mean is 1.503 / 3 = 0.5010. Step 0.9 has no simulated set, so its share is n/a.
TEST(ExperimentSummary, TableGivesMeansSharesIntervalsAndNotApplicable) {
  ExperimentSummary summary;
  summary.add(row(0.5, 0.498, true, true));
  summary.add(row(0.5, 0.502, false, true));
  summary.add(row(0.5, 0.503, true, false));
  summary.add(row(0.9, 0.9, false, false));
  EXPECT_EQ(summary.table(),
            "utilisation  actual      sets  bound [95%]           response-time [95%]   simulated  simulation [95%]\n"
            "0.5          0.5010         3  0.667 [0.208, 0.939]  0.667 [0.208, 0.939]          2  0.500 [0.095, 0.905]\n"
            "0.9          0.9000         1  0.000 [0.000, 0.793]  0.000 [0.000, 0.793]          0  n/a\n");
  // The third and fourth rows were not simulated.
  EXPECT_EQ(summary.unsimulated(), 2);
}

// Under several policies each has its own columns, named after it; edf's
// exact test is the demand test.
TEST(ExperimentSummary, TableHasAGroupOfColumnsPerPolicy) {
  // Grouped, with rm first, so each column is prefixed by its policy.
  ExperimentSummary summary(CsvLayout{{Policy::kRm, Policy::kEdf}, true});
  ExperimentRow first = row(1.0, 1.0, false, true);
  // The second verdict is edf's and accepts both sets, while rm accepts one of the two.
  first.verdicts.push_back({true, true, true, 0, 1.0});
  ExperimentRow second = row(1.0, 1.0, true, true);
  second.verdicts.push_back({true, true, true, 0, 1.0});
  summary.add(first);
  summary.add(second);
  // Two of two gives 1.000 [0.342, 1.000] for each of edf's shares.
  EXPECT_EQ(summary.table(),
            "utilisation  actual      sets  rm bound [95%]        rm response-time [95%]  simulated  "
            "rm simulation [95%]   edf bound [95%]       edf demand [95%]      simulated  edf simulation [95%]\n"
            "1            1.0000         2  0.500 [0.095, 0.905]  0.500 [0.095, 0.905]            2  "
            "0.500 [0.095, 0.905]  1.000 [0.342, 1.000]  1.000 [0.342, 1.000]          2  1.000 [0.342, 1.000]\n");
}

}  // namespace
