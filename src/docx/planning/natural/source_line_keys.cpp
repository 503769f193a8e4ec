/*
 * Identifies table cell lines by their source text and plans corrected heights and positions for
 * measured lines. Keys are all or nothing: one unsuitable run, repeated key or change of page
 * leaves the cell without any. The planner works in two stages, first lowering line heights under
 * budget rows, then solving whole-twip position corrections on the resulting tops and heights. The
 * second stage depends on the first, since a lowered line leaves its neighbours more room.
 */
#include "docx/planning/natural/source_line_keys.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "docx/planning/natural/difference_constraints.h"
#include "docx/planning/placement/source_text_emission.h"
#include "layout/analysis/source_text.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::docx {

namespace {

// A run can key a cell line only when its text is the source's own text
// and its line box is measured.
bool IsKeyableRun(const layout::TextRun& run) {
  if (run.text.empty() || run.vertical_align != 0) return false;
  if (!run.decoration_shapes.empty() || !run.attached_objects.empty()) return false;
  const layout::SourceTextSlice slice = layout::SliceSourceText(run, run.text);
  if (ClassifySourceTextEmission(run, run.text, slice).code != 0) return false;
  const auto& metrics = run.font_metrics;
  return metrics.line_ascent && metrics.line_descent && metrics.line_height && *metrics.line_ascent > 0.0 &&
         *metrics.line_descent >= 0.0 && *metrics.line_height > 0.0;
}

// Rounding to twips with a guard, so values that are whole twips up to
// floating-point noise stay where they are.
double FloorToTwips(double points) { return std::floor(20.0 * points + 1e-8) / 20.0; }
// A twip is a twentieth of a point. 12.03 points are 240.6 twips, so flooring gives 12.0 and this
// gives 12.05.
double CeilToTwips(double points) { return std::ceil(20.0 * points - 1e-8) / 20.0; }

// The clamp comes before the cast because converting a double outside the int32 range is
// undefined.
std::int32_t ClampToTwips(double twips) { return static_cast<std::int32_t>(std::clamp(twips, -1000000.0, 1000000.0)); }

}  // namespace

// Looks up each physical line as a small paragraph of its own. An empty result means that the cell
// cannot be keyed.
std::vector<SourceLineKey> CollectSourceLineKeys(const layout::LayoutTableCell& cell) {
  if (cell.continues_vertical_merge || cell.covered_by_horizontal_merge || cell.runs.empty()) return {};
  if (!std::all_of(cell.runs.begin(), cell.runs.end(), IsKeyableRun)) return {};
  std::vector<SourceLineKey> keys;
  for (const layout::PhysicalLine& line : layout::SplitRunsIntoLines(cell.runs)) {
    layout::Paragraph paragraph;  // a default paragraph: role "P", marker font "Arial"
    paragraph.runs.assign(cell.runs.begin() + static_cast<std::ptrdiff_t>(line.first),
                          cell.runs.begin() + static_cast<std::ptrdiff_t>(line.end));
    const std::optional<SourceLineKey> key = FindParagraphSourceText(paragraph);
    // Two lines with the same key could not be told apart, so a duplicate discards the keys
    // already collected too.
    if (!key || std::find(keys.begin(), keys.end(), *key) != keys.end()) return {};
    if (!keys.empty() && key->page != keys.front().page) return {};
    keys.push_back(*key);
  }
  return keys;
}

std::optional<SourceLineKey> FindSingleSourceLineKey(const layout::LayoutTableCell& cell) {
  // The line count is checked first; the size check afterwards catches a single line that yielded
  // no key.
  if (layout::SplitRunsIntoLines(cell.runs).size() != 1) return std::nullopt;
  const std::vector<SourceLineKey> keys = CollectSourceLineKeys(cell);
  if (keys.size() != 1) return std::nullopt;
  return keys.front();
}

// Corrections are in twips and lengths in points. Invalid input returns the plan as far as it was
// filled, so tops and heights may then hold fewer entries than there are lines.
FeedbackLineHeightPlan PlanFeedbackLineHeights(std::span<const FeedbackLine> lines,
                                               std::span<const FeedbackLane> lanes) {
  FeedbackLineHeightPlan plan;
  const std::size_t n = lines.size();
  // Height variables: only lines whose ink fits inside their height rounded
  // down to twips may be lowered.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> variable_of(n, kNone);
  std::vector<LineHeightBudgetLine> variables;
  for (std::size_t i = 0; i < n; ++i) {
    const FeedbackLine& line = lines[i];
    if (!std::isfinite(line.top) || !std::isfinite(line.height) || line.height < 0.0) return plan;
    if (line.metrics &&
        (!(line.ascent_fraction > 0.0 && line.ascent_fraction < 1.0) || !std::isfinite(line.ink_minimum) ||
         line.ink_minimum <= 0.0 || line.ink_minimum > line.height)) {
      return plan;
    }
    plan.tops.push_back(line.top);
    plan.heights.push_back(line.height);
    // With height 12.03, an ink minimum of 9.52 makes the line a variable starting at 12.0. An ink
    // minimum of 12.01 rounds up to 12.05, so that line keeps its height.
    if (line.metrics && FloorToTwips(line.height) >= CeilToTwips(line.ink_minimum)) {
      variable_of[i] = variables.size();
      variables.push_back({FloorToTwips(line.height), line.ink_minimum});
    }
  }
  for (const FeedbackLane& lane : lanes) {
    if (!std::isfinite(lane.bottom_limit)) return plan;
    for (const std::uint64_t index : lane.lines)
      if (index >= n) return plan;
  }

  const auto corrected_top = [&](std::size_t i) { return lines[i].top + lines[i].correction / 20.0; };
  // For a variable line both helpers give the baseline, and its ascent and descent enter the rows
  // as unknowns. For a fixed line they give its top and its bottom, so its whole height is already
  // in the constants.
  const auto baseline = [&](std::size_t i) {
    return variable_of[i] == kNone ? corrected_top(i) : corrected_top(i) + lines[i].ascent_fraction * lines[i].height;
  };
  const auto reference = [&](std::size_t i) {
    return variable_of[i] == kNone ? corrected_top(i) + lines[i].height : baseline(i);
  };
  // Negative when the source lines are closer than 0.05. Adding that part to the distance required
  // below tolerates an overlap the source already had.
  const auto source_gap = [&](std::size_t upper, std::size_t lower) {
    return lines[lower].top - lines[upper].top - lines[upper].height - 0.05;
  };

  // Budget rows: a line's ascent stays below its baseline, its descent above
  // its lane's limit, and consecutive lines do not come closer than 0.05 pt
  // (or than in the source when the source lines touch).
  std::vector<LineHeightBudgetConstraint> rows;
  std::set<std::pair<std::uint64_t, std::uint64_t>> pairs;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ordered_pairs;
  for (const FeedbackLane& lane : lanes) {
    for (const std::uint64_t g : lane.lines) {
      if (variable_of[g] == kNone) continue;
      const double a = lines[g].ascent_fraction;
      rows.push_back({{{variable_of[g], a}}, baseline(g)});
      // A line that already reaches below the lane's limit is measured against its own bottom, so
      // the limit does not force it to shrink.
      const double bottom = std::max(lines[g].top + lines[g].height, lane.bottom_limit);
      rows.push_back({{{variable_of[g], 1.0 - a}}, bottom - reference(g)});
    }
    for (std::size_t k = 1; k < lane.lines.size(); ++k) {
      const std::uint64_t h = lane.lines[k - 1];
      const std::uint64_t l = lane.lines[k];
      // A pair shared by several lanes gets one row. The vector keeps the order of first
      // appearance for the position constraints.
      if (!pairs.insert({h, l}).second) continue;
      ordered_pairs.emplace_back(h, l);
      LineHeightBudgetConstraint row;
      if (variable_of[h] != kNone) row.entries.push_back({variable_of[h], 1.0 - lines[h].ascent_fraction});
      if (variable_of[l] != kNone) row.entries.push_back({variable_of[l], lines[l].ascent_fraction});
      // Two fixed lines give no height row, but their pair is already recorded and still limits
      // the position corrections.
      if (row.entries.empty()) continue;
      row.limit = baseline(l) - reference(h) - 0.05 - std::min(0.0, source_gap(h, l));
      rows.push_back(std::move(row));
    }
  }

  const LineHeightBudgetSolution budget = SolveLineHeightBudgets(variables, rows);
  plan.budget_solved = budget.available && budget.solved;
  plan.height_projection_steps = budget.steps;
  if (plan.budget_solved && budget.heights.size() == variables.size()) {
    for (std::size_t i = 0; i < n; ++i) {
      if (variable_of[i] == kNone) continue;
      const double solved = budget.heights[variable_of[i]];
      // A line that was not lowered keeps its exact source height, not the one rounded down for
      // the solver.
      if (!(solved < variables[variable_of[i]].height - 1e-8)) continue;
      plan.heights[i] = solved;
      // Moving the top down by the lost ascent keeps the baseline. Top 100, height 12 and ascent
      // 0.8 lowered to 11 give top 100.8, and the baseline stays at 109.6.
      plan.tops[i] = (lines[i].height - solved) * lines[i].ascent_fraction + lines[i].top;
      ++plan.adjusted_line_heights;
    }
  }

  // Position corrections: towards the measured ones, never above the page
  // top nor below the lane's limit.
  std::vector<BoundedVariable> positions(n);
  // The range runs from 0 to the measured correction, so a line may move less than measured but
  // never further or the other way.
  for (std::size_t i = 0; i < n; ++i) {
    positions[i].preferred = lines[i].correction;
    positions[i].lower = std::min(lines[i].correction, 0);
    positions[i].upper = std::max(lines[i].correction, 0);
  }
  for (const FeedbackLane& lane : lanes) {
    for (const std::uint64_t i : lane.lines) {
      const double top = plan.tops[i];
      // Rounding goes towards 0, so a whole twip cannot cross the limit. A top of 0.2 allows at
      // most 4 twips upwards, and a line already above the page top may not rise at all.
      const double lowest = std::ceil(std::clamp(20.0 * std::min(-top, 0.0), -1000000.0, 1000000.0) - 1e-8);
      const double highest = std::floor(
          std::clamp(20.0 * std::max(lane.bottom_limit - top - plan.heights[i], 0.0), -1000000.0, 1000000.0) + 1e-8);
      // A line in several lanes keeps the tightest of their limits.
      positions[i].lower = std::max(positions[i].lower, ClampToTwips(lowest));
      positions[i].upper = std::min(positions[i].upper, ClampToTwips(highest));
      if (positions[i].upper < positions[i].lower) return plan;
    }
  }
  for (BoundedVariable& v : positions) v.preferred = std::clamp(v.preferred, v.lower, v.upper);

  std::vector<DifferenceConstraint> constraints;
  constraints.reserve(ordered_pairs.size());
  for (const auto& [m, o] : ordered_pairs) {
    // The least number of twips by which the lower line's correction must exceed the upper one's.
    // An upper line at 100 with height 12 and a lower one at 114 give -39, so they may approach by
    // 1.95 points; touching lines give 0.
    const double k = std::ceil(
        std::clamp(20.0 * (std::min(source_gap(m, o), 0.0) + 0.05 + plan.tops[m] + plan.heights[m] - plan.tops[o]),
                   -1000000.0, 1000000.0) -
        1e-8);
    constraints.push_back({m, o, ClampToTwips(k)});
  }
  BoundedDifferenceSolution solution = SolveBoundedDifferenceConstraints(positions, constraints);
  plan.corrections = std::move(solution.values);
  plan.iterations = solution.iterations;
  plan.feasible = solution.feasible;
  plan.converged = solution.converged;
  plan.position_constraints = constraints.size();
  return plan;
}

}  // namespace nxpdf::docx
