// Lowers exact line heights, in whole twips and never below each line's
// minimum, until weighted height budgets hold.
#pragma once

#include <cstdint>
#include <vector>

namespace nxpdf::docx {

struct LineHeightBudgetLine {
  double height = 0.0;   // points, the current height
  double minimum = 0.0;  // points, the least height that keeps the ink
};

struct LineHeightBudgetEntry {
  std::uint64_t line = 0;
  double weight = 0.0;
};

// Holds when the sum of height x weight over the entries is at most limit.
struct LineHeightBudgetConstraint {
  std::vector<LineHeightBudgetEntry> entries;
  double limit = 0.0;  // points
};

struct LineHeightBudgetSolution {
  std::vector<double> heights;           // points, one per line
  std::vector<std::uint64_t> infeasible;  // constraints that fail even at the minimums, ascending
  std::uint64_t steps = 0;               // reduction steps taken
  double largest_excess = 0.0;           // points, never below 0
  bool available = false;                // the input was valid
  bool solved = false;                   // every constraint holds
};

LineHeightBudgetSolution SolveLineHeightBudgets(const std::vector<LineHeightBudgetLine>& lines,
                                                const std::vector<LineHeightBudgetConstraint>& constraints);

}  // namespace nxpdf::docx
