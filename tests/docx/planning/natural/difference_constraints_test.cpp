#include "docx/planning/natural/difference_constraints.h"

#include <gtest/gtest.h>

#include <vector>

namespace nxpdf::docx {
namespace {

BoundedVariable Var(std::int32_t preferred, std::int32_t lower = -80, std::int32_t upper = 80) {
  return {preferred, lower, upper};
}

TEST(BoundedDifferenceSolver, SolvesToTheClosestFeasibleWholeValues) {
  struct Case {
    const char* name;
    std::vector<BoundedVariable> variables;
    std::vector<DifferenceConstraint> constraints;
    std::vector<std::int32_t> values;
    std::uint64_t iterations;
  };
  // Expected values worked by hand from the objective sum (v - p)^2.
  const Case cases[] = {
      {"no constraints keep the preferred values", {Var(3), Var(-4), Var(0)}, {}, {3, -4, 0}, 1},
      {"satisfied constraints keep the preferred values", {Var(1), Var(2)}, {{0, 1, 0}}, {1, 2}, 1},
      // 5 and -5 with v1 >= v0: 0 and 0 is the closest point; neither unit
      // move from it improves.
      {"opposed preferences meet at zero", {Var(5), Var(-5)}, {{0, 1, 0}}, {0, 0}, 1},
      // 3 and 2 with v1 >= v0: both rise together to 1, then 2; the third
      // step finds no improving move.
      {"joint rise stops where one more step costs", {Var(3), Var(2)}, {{0, 1, 0}}, {2, 2}, 3},
      // v0 prefers 4 and drags v1 and v2 (preferring 0) along: t = 1 gives
      // 9 + 1 + 1 = 11, t = 2 gives 4 + 4 + 4 = 12.
      {"one variable drags two others", {Var(4), Var(0), Var(0)}, {{0, 1, 0}, {0, 2, 0}}, {1, 1, 1}, 2},
      // v1 cannot rise above its upper bound 0, so v0 cannot rise either.
      {"an upper bound blocks the rise", {Var(5, 0, 5), Var(0, 0, 0)}, {{0, 1, 0}}, {0, 0}, 1},
      // v1 cannot fall below v0, which cannot fall below 0.
      {"a lower bound blocks the fall", {Var(0, 0, 0), Var(-5, -5, 0)}, {{0, 1, 0}}, {0, 0}, 1},
      // v1 may lie up to 2 below v0: v0 rises alone to 2, then both rise to
      // 4 and 2 (objective 4 + 4); one more joint step would cost 2.
      {"a negative minimum leaves room", {Var(6), Var(0)}, {{0, 1, -2}}, {4, 2}, 5},
  };
  for (const Case& c : cases) {
    const BoundedDifferenceSolution s = SolveBoundedDifferenceConstraints(c.variables, c.constraints);
    EXPECT_EQ(s.values, c.values) << c.name;
    EXPECT_EQ(s.iterations, c.iterations) << c.name;
    EXPECT_TRUE(s.feasible) << c.name;
    EXPECT_TRUE(s.converged) << c.name;
  }
}

TEST(BoundedDifferenceSolver, InvalidInputGivesTheEmptySolution) {
  const struct {
    const char* name;
    std::vector<BoundedVariable> variables;
    std::vector<DifferenceConstraint> constraints;
  } cases[] = {
      {"lower below -80", {Var(0, -81, 0)}, {}},
      {"upper above 80", {Var(0, 0, 81)}, {}},
      {"range that excludes zero", {Var(1, 1, 5)}, {}},
      {"preferred outside its range", {Var(5, -3, 3)}, {}},
      {"constraint index beyond the variables", {Var(0), Var(0)}, {{0, 2, 0}}},
      {"positive minimum", {Var(0), Var(0)}, {{0, 1, 1}}},
      {"minimum below -1000000", {Var(0), Var(0)}, {{0, 1, -1000001}}},
  };
  for (const auto& c : cases) {
    const BoundedDifferenceSolution s = SolveBoundedDifferenceConstraints(c.variables, c.constraints);
    EXPECT_TRUE(s.values.empty()) << c.name;
    EXPECT_EQ(s.iterations, 0u) << c.name;
    EXPECT_FALSE(s.feasible) << c.name;
    EXPECT_FALSE(s.converged) << c.name;
  }
}

TEST(BoundedDifferenceSolver, StepLimitStopsFeasibleButUnconverged) {
  const std::vector<BoundedVariable> variables{Var(3), Var(2)};
  const std::vector<DifferenceConstraint> constraints{{0, 1, 0}};
  const BoundedDifferenceSolution s = SolveBoundedDifferenceConstraints(variables, constraints, 2);
  EXPECT_EQ(s.values, (std::vector<std::int32_t>{2, 2}));
  EXPECT_EQ(s.iterations, 2u);
  EXPECT_TRUE(s.feasible);
  EXPECT_FALSE(s.converged);
}

TEST(BoundedDifferenceSolver, UnitMoveIsTheMinimumCut) {
  // At 0, 0 moving up: v0 gains 7 (d = -7), v1 and v2 cost 1 each, and the
  // tight constraints make them follow v0: the move is all three, -5.
  const std::vector<BoundedVariable> variables{Var(4), Var(0), Var(0), Var(0)};
  const std::vector<DifferenceConstraint> constraints{{0, 1, 0}, {0, 2, 0}, {3, 3, 0}};
  const std::vector<std::int32_t> values{0, 0, 0, 0};
  const UnitMove up = FindBestUnitMove(variables, constraints, values, +1);
  EXPECT_EQ(up.variables, (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(up.change, -5);
  EXPECT_EQ(up.direction, 1);
  // Moving down gains nothing: no variable improves.
  const UnitMove down = FindBestUnitMove(variables, constraints, values, -1);
  EXPECT_TRUE(down.variables.empty());
  EXPECT_EQ(down.change, 0);
  // When following costs more than it gains, nothing moves: v0 at 2
  // preferring 3 gains 1 but drags v1 at 2 preferring 0, which costs 5.
  const std::vector<std::int32_t> later{2, 2, 0, 0};
  const std::vector<BoundedVariable> near{Var(3), Var(0), Var(0), Var(0)};
  const UnitMove blocked = FindBestUnitMove(near, {{DifferenceConstraint{0, 1, 0}}}, later, +1);
  EXPECT_TRUE(blocked.variables.empty());
  EXPECT_EQ(blocked.change, 0);
}

}  // namespace
}  // namespace nxpdf::docx
