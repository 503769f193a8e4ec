#include "docx/feedback/line_height_budgets.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <utility>

namespace nxpdf::docx {

namespace {

constexpr double kTolerance = 1e-8;

struct Candidate {
  double excess = 0.0;
  std::size_t index = 0;
  std::uint64_t version = 0;
};

// The largest excess first; on equal excess the lower index.
struct CandidateOrder {
  bool operator()(const Candidate& a, const Candidate& b) const {
    if (a.excess != b.excess) return a.excess < b.excess;
    return a.index > b.index;
  }
};

}  // namespace

LineHeightBudgetSolution SolveLineHeightBudgets(const std::vector<LineHeightBudgetLine>& lines,
                                                const std::vector<LineHeightBudgetConstraint>& constraints) {
  LineHeightBudgetSolution solution;
  std::vector<std::int64_t> h(lines.size());
  std::vector<std::int64_t> m(lines.size());
  std::int64_t slack = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const LineHeightBudgetLine& line = lines[i];
    if (!std::isfinite(line.height) || !std::isfinite(line.minimum) || !(line.minimum > 0.0) ||
        line.height < line.minimum || line.height > 1584.0) {
      return solution;
    }
    h[i] = std::llround(line.height * 20.0);
    m[i] = static_cast<std::int64_t>(std::ceil(line.minimum * 20.0 - 1e-9));
    if (h[i] < m[i]) return solution;
    slack += h[i] - m[i];
  }
  // Which constraints each line takes part in, to re-rank only those.
  std::vector<std::vector<std::size_t>> uses(lines.size());
  for (std::size_t c = 0; c < constraints.size(); ++c) {
    if (!std::isfinite(constraints[c].limit)) return solution;
    for (const LineHeightBudgetEntry& entry : constraints[c].entries) {
      if (entry.line >= lines.size() || !std::isfinite(entry.weight) || entry.weight < 0.0) return solution;
      if (uses[entry.line].empty() || uses[entry.line].back() != c) uses[entry.line].push_back(c);
    }
  }
  const auto excess = [&](std::size_t c, const std::vector<std::int64_t>& heights) {
    double sum = 0.0;
    for (const LineHeightBudgetEntry& entry : constraints[c].entries) {
      sum += static_cast<double>(heights[entry.line]) * entry.weight;
    }
    return sum / 20.0 - constraints[c].limit;
  };

  std::vector<bool> infeasible(constraints.size(), false);
  std::vector<std::uint64_t> version(constraints.size(), 0);
  std::priority_queue<Candidate, std::vector<Candidate>, CandidateOrder> ranked;
  for (std::size_t c = 0; c < constraints.size(); ++c) {
    if (excess(c, m) > kTolerance) {
      infeasible[c] = true;
      solution.infeasible.push_back(c);
    } else {
      ranked.push({excess(c, h), c, 0});
    }
  }

  while (slack > 0) {
    // The feasible constraint with the largest current excess.
    while (!ranked.empty() && ranked.top().version != version[ranked.top().index]) ranked.pop();
    if (ranked.empty() || !(ranked.top().excess > kTolerance)) break;
    const std::size_t chosen = ranked.top().index;
    const double over = ranked.top().excess;
    const std::vector<LineHeightBudgetEntry>& entries = constraints[chosen].entries;
    if (entries.empty()) break;
    double q = 0.0;
    for (const LineHeightBudgetEntry& entry : entries) {
      if (h[entry.line] > m[entry.line]) q += entry.weight * entry.weight;
    }
    if (!(q > 0.0)) break;
    bool changed = false;
    std::vector<std::size_t> touched;
    for (const LineHeightBudgetEntry& entry : entries) {
      const std::int64_t room = h[entry.line] - m[entry.line];
      if (room < 1 || !(entry.weight > 0.0)) continue;
      const double wanted = std::ceil(entry.weight * over / q * 20.0 - 1e-9);
      const std::int64_t t = std::min<std::int64_t>(room, std::max<double>(1.0, std::min(wanted, 1e15)));
      h[entry.line] -= t;
      slack -= t;
      changed = true;
      touched.push_back(entry.line);
    }
    if (!changed) break;
    ++solution.steps;
    for (const std::size_t line : touched) {
      for (const std::size_t c : uses[line]) {
        if (infeasible[c]) continue;
        ranked.push({excess(c, h), c, ++version[c]});
      }
    }
  }

  solution.heights.reserve(lines.size());
  for (const std::int64_t twips : h) solution.heights.push_back(static_cast<double>(twips) / 20.0);
  for (std::size_t c = 0; c < constraints.size(); ++c) {
    solution.largest_excess = std::max(solution.largest_excess, excess(c, h));
  }
  solution.available = true;
  solution.solved = solution.infeasible.empty() && solution.largest_excess <= kTolerance;
  return solution;
}

}  // namespace nxpdf::docx
