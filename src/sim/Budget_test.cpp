// Server budgets: the account's arithmetic, and whether a tick's change of
// level was a jump, which the chart draws differently.
#include <utility>

#include <gtest/gtest.h>

#include "sim/Budget.h"

namespace {

class BudgetTest : public testing::Test {
 protected:
  // A budget of a server whose computation time is capacity.
  Budget* makeBudget(float capacity) {
    budget = std::make_unique<Budget>("Budget", capacity);
    return budget.get();
  }

  std::unique_ptr<Budget> budget;
};

int consumesToExhaust(Budget& budget) {
  int calls = 0;
  while (!budget.exhausted() && calls < 1000) {
    budget.consume();
    ++calls;
  }
  return calls;
}

// The account holds the capacity less one step and loses exact double steps
// of 0.1, so the count is not always ten per time unit.
TEST_F(BudgetTest, ConsumesToExhaustEachCapacity) {
  const std::pair<float, int> cases[] = {{0.5f, 5}, {1.0f, 10}, {1.5f, 14}, {2.0f, 19},
                                         {2.5f, 24}, {3.0f, 29}, {4.0f, 39}, {5.0f, 50}};
  for (const auto& [capacity, calls] : cases) {
    Budget* budget = makeBudget(capacity);
    EXPECT_EQ(consumesToExhaust(*budget), calls) << "capacity " << capacity;
  }
}

TEST_F(BudgetTest, ExhaustedUntilReplenishedAll) {
  Budget* budget = makeBudget(1.0f);
  consumesToExhaust(*budget);
  double empty = budget->level;
  EXPECT_NEAR(empty, -0.1, 1e-9);
  budget->consume();
  EXPECT_EQ(budget->level, empty);
  EXPECT_TRUE(budget->exhausted());
  budget->replenishAll();
  EXPECT_EQ(budget->level, budget->capacity);
  EXPECT_FALSE(budget->exhausted());
}

// A full replenishment or a discard is a jump until the tick ends; single
// steps are not.
TEST_F(BudgetTest, JumpedUntilTheTickEnds) {
  struct Case {
    const char* what;
    void (Budget::*change)();
    bool jumped;
  };
  const Case cases[] = {{"one step off", &Budget::consume, false},
                        {"one step back", &Budget::replenish, false},
                        {"full replenishment", &Budget::replenishAll, true},
                        {"discard", &Budget::consumeAll, true}};
  for (const Case& c : cases) {
    Budget* budget = makeBudget(2.0f);
    budget->consume();
    (budget->*c.change)();
    EXPECT_EQ(budget->jumped(), c.jumped) << c.what;
    budget->endTick();
    EXPECT_FALSE(budget->jumped()) << c.what;
  }
}

}  // namespace
