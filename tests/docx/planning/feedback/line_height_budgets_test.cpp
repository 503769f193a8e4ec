#include "docx/planning/natural/line_height_budgets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <vector>

namespace nxpdf::docx {
namespace {

using Lines = std::vector<LineHeightBudgetLine>;
using Constraints = std::vector<LineHeightBudgetConstraint>;

TEST(SolveLineHeightBudgets, LowersInWholeTwipsDownToTheMinimum) {
  // 12 pt held to 10 pt: excess 2 pt, all of it on the one line (40 twips).
  const auto one = SolveLineHeightBudgets(Lines{{12.0, 6.0}}, Constraints{{{{0, 1.0}}, 10.0}});
  ASSERT_TRUE(one.available);
  EXPECT_TRUE(one.solved);
  EXPECT_EQ(one.heights, (std::vector<double>{10.0}));
  EXPECT_EQ(one.steps, 1u);
  EXPECT_EQ(one.largest_excess, 0.0);

  // Held to 5 pt with a 6 pt minimum: infeasible, left alone, while the
  // second line's budget is still solved.
  const auto partly = SolveLineHeightBudgets(Lines{{12.0, 6.0}, {12.0, 6.0}},
                                             Constraints{{{{0, 1.0}}, 5.0}, {{{1, 1.0}}, 10.0}});
  ASSERT_TRUE(partly.available);
  EXPECT_FALSE(partly.solved);
  EXPECT_EQ(partly.infeasible, (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(partly.heights, (std::vector<double>{12.0, 10.0}));
  EXPECT_EQ(partly.largest_excess, 7.0);
}

TEST(SolveLineHeightBudgets, EqualExcessReducesTheLowerIndexFirst) {
  // Both constraints are 2 pt over. Constraint 0 first: 1 pt off each line
  // (11, 11); then constraint 1 is 1 pt over: line 0 to 10. Constraint 1
  // first would have given (10, 12).
  const auto s = SolveLineHeightBudgets(Lines{{12.0, 6.0}, {12.0, 6.0}},
                                        Constraints{{{{0, 1.0}, {1, 1.0}}, 22.0}, {{{0, 1.0}}, 10.0}});
  ASSERT_TRUE(s.available);
  EXPECT_TRUE(s.solved);
  EXPECT_EQ(s.heights, (std::vector<double>{10.0, 11.0}));
  EXPECT_EQ(s.steps, 2u);
}

TEST(SolveLineHeightBudgets, InvalidInputGivesNoHeights) {
  struct Case {
    const char* name;
    Lines lines;
    Constraints constraints;
  };
  const std::vector<Case> cases = {
      // 200 twips against a minimum of 201.
      {"minimum rounding above the height", {{10.02, 10.01}}, {}},
      {"minimum 0", {{10.0, 0.0}}, {}},
      {"height below the minimum", {{5.0, 6.0}}, {}},
      {"height above 1584", {{1584.5, 6.0}}, {}},
      {"infinite limit", {{12.0, 6.0}}, {{{{0, 1.0}}, std::numeric_limits<double>::infinity()}}},
      {"line out of range", {{12.0, 6.0}}, {{{{1, 1.0}}, 10.0}}},
      {"negative weight", {{12.0, 6.0}}, {{{{0, -1.0}}, 10.0}}},
  };
  for (const Case& c : cases) {
    const auto s = SolveLineHeightBudgets(c.lines, c.constraints);
    EXPECT_FALSE(s.available) << c.name;
    EXPECT_TRUE(s.heights.empty()) << c.name;
  }
  EXPECT_TRUE(SolveLineHeightBudgets(Lines{{1584.0, 6.0}}, {}).available);
}

// 100,000 lines of 12 pt whose neighbours all overlap: each pair may take
// only 23 pt. Every budget holds once the solver is done. A scan of every
// budget per step would take minutes; the bound leaves room for sanitizers
// on a busy machine (an optimised build takes well under a second).
TEST(SolveLineHeightBudgets, HundredThousandOverlappingNeighbours) {
  const std::size_t n = 100000;
  Lines lines(n, {12.0, 6.0});
  Constraints constraints;
  for (std::size_t i = 0; i + 1 < n; ++i) constraints.push_back({{{i, 1.0}, {i + 1, 1.0}}, 23.0});
  const auto start = std::chrono::steady_clock::now();
  const auto s = SolveLineHeightBudgets(lines, constraints);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(s.available);
  EXPECT_TRUE(s.solved);
  for (std::size_t i = 0; i + 1 < n; ++i) ASSERT_LE(s.heights[i] + s.heights[i + 1], 23.0 + 1e-9) << i;
  EXPECT_LT(seconds, 10.0);
}

}  // namespace
}  // namespace nxpdf::docx
