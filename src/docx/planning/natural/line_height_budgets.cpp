/*
 * Finds the least exact line height that keeps a line's ink inside its box, and lowers a set of
 * line heights until weighted sums of them meet their limits. The solver counts in whole twips and
 * always serves the constraint with the largest excess, so a cut on a shared line also helps the
 * other constraints that use it. The collected style keys decide whether a run's own ink box may
 * be used or glyph ink in em units is needed.
 */
#include "docx/planning/natural/line_height_budgets.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <utility>

#include "docx/fonts/run_word_state.h"
#include "docx/measure/paragraph_lines.h"

namespace nxpdf::docx {

namespace {

// In points. An excess up to this size counts as met, so that floating-point noise in a weighted
// sum costs no twip.
constexpr double kTolerance = 1e-8;

// A queue entry is a snapshot that is never updated in place. It counts only while its version
// equals the current version of its constraint.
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

// Ink that reaches `extent` above or below the baseline needs this much of
// the box on that side, 0.05 pt to spare.
double NeededHeight(double extent, double share) { return (std::max(extent, 0.0) + 0.05) / share; }

}  // namespace

EmbeddedFontStyleKeys CollectEmbeddedFontStyleKeys(const std::vector<layout::Page>& pages) {
  EmbeddedFontStyleKeys keys;
  for (const layout::Page& page : pages) {
    for (const layout::EmbeddedFont& font : page.embedded_fonts) {
      if (font.program) keys.insert(fonts::FontStyleKey{font.italic, font.bold, font.name});
    }
  }
  return keys;
}

std::optional<double> ComputeMinimumExactLineHeight(const layout::Paragraph& paragraph, double ascent_fraction,
                                                    const EmbeddedFontStyleKeys& embedded) {
  return ComputeMinimumExactLineHeight(paragraph.runs,
                                       !paragraph.inline_objects.empty() || !paragraph.label_runs.empty(),
                                       ascent_fraction, embedded);
}

std::optional<double> ComputeMinimumExactLineHeight(std::span<const layout::TextRun> line_runs, bool has_attachments,
                                                    double ascent_fraction, const EmbeddedFontStyleKeys& embedded) {
  const double f = ascent_fraction;
  // The fraction must lie strictly between 0 and 1, because the needed heights are divided by f
  // and by 1 - f.
  if (!std::isfinite(f) || !(f > 0.0 && f < 1.0)) return std::nullopt;
  const std::span<const layout::TextRun> runs = TrimTrailingBlankRuns(line_runs);
  if (runs.empty() || has_attachments) return std::nullopt;
  // The first run's baseline serves the whole line, and the ink of each later run is measured from
  // it.
  const double b = layout::EffectiveBaseline(runs.front());
  if (!std::isfinite(b)) return std::nullopt;
  // A line without ink still gets a positive height, and the solver refuses a minimum of 0.
  double result = 0.05;
  for (const layout::TextRun& run : runs) {
    const layout::TextRun::SourceGeometry* geometry = run.source_geometry.get();
    if (geometry == nullptr || geometry->actual_text || geometry->inexact ||
        geometry->has_clip_rectangle) {
      return std::nullopt;
    }
    // The source ink box counts only for a run whose Word font is not settled and whose style key
    // belongs to an embedded program. Any other run needs its glyph ink in em units.
    const bool font_data = geometry->has_ink_box && !WordState(run).word_font_settled &&
                           embedded.contains(fonts::FontStyleKey{run.italic, run.bold, run.font_family});
    if (!font_data && !WordState(run).word_glyph_ink_em) return std::nullopt;
    // A raised or lowered run has no Word font context, and a run whose line
    // box Word derives from a character set has no exact box.
    if (run.vertical_align != 0 || WordState(run).legacy_charset_line_box) return std::nullopt;
    // The negated comparison also refuses a NaN spacing.
    if (!(std::fabs(geometry->character_spacing.value_or(0.0)) <= 0.01)) return std::nullopt;
    if (!std::isfinite(run.font_size) || !(run.font_size > 0.0)) return std::nullopt;
    const double h = std::round(2.0 * run.font_size) / 2.0;  // whole Word half points
    double above = 0.0;
    double below = 0.0;
    if (font_data) {
      const auto& ink = geometry->ink_box;  // left, top, right, bottom; y downwards
      if (!std::all_of(ink.begin(), ink.end(), [](double v) { return std::isfinite(v); }) || ink[3] < ink[1]) {
        return std::nullopt;
      }
      // The ink box was taken at the run's own size while Word gets whole half points, so the
      // distances are scaled. A size of 10.2 gives h = round(20.4) / 2 = 10 and s of about 0.98.
      const double s = h / run.font_size;
      above = (b - ink[1]) * s;
      below = (ink[3] - b) * s;
    } else {
      const auto& em = *WordState(run).word_glyph_ink_em;  // x min, y min, x max, y max; y upwards
      if (!std::all_of(em.begin(), em.end(), [](double v) { return std::isfinite(v); }) || em[3] < em[1]) {
        return std::nullopt;
      }
      // A glyph box without area has no ink to keep, so the run asks for no height instead of
      // voiding the result.
      if (!(em[0] < em[2] && em[1] < em[3])) continue;
      const double o = geometry->baseline_point[1];
      // With y downwards, b - o is how far the run's origin lies above the shared baseline; it
      // adds to the upper side and relieves the lower. With b - o = 1, h = 10 and em ink from -0.2
      // to 0.7, above is 8 and below is 1.
      above = (b - o) + em[3] * h;
      below = -em[1] * h - (b - o);
    }
    // The more demanding side sets the height. With f = 0.8, above = 8 needs 8.05 / 0.8 = 10.0625
    // pt and below = 1 needs 1.05 / 0.2 = 5.25 pt, so 10.0625 stands.
    result = std::max({result, NeededHeight(above, f), NeededHeight(below, 1.0 - f)});
  }
  return result;
}

LineHeightBudgetSolution SolveLineHeightBudgets(const std::vector<LineHeightBudgetLine>& lines,
                                                const std::vector<LineHeightBudgetConstraint>& constraints) {
  LineHeightBudgetSolution solution;
  std::vector<std::int64_t> h(lines.size());
  std::vector<std::int64_t> m(lines.size());
  std::int64_t slack = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const LineHeightBudgetLine& line = lines[i];
    // One invalid line or constraint ends the solving with `available` still false and no heights,
    // so a caller must test that flag first.
    if (!std::isfinite(line.height) || !std::isfinite(line.minimum) || !(line.minimum > 0.0) ||
        line.height < line.minimum || line.height > 1584.0) {
      return solution;
    }
    h[i] = std::llround(line.height * 20.0);
    // The minimum rounds up so that no ink is cut, and 1e-9 keeps noise from lifting a value
    // already on a twip. 10.06 pt is 201.2 twips and becomes 202.
    m[i] = static_cast<std::int64_t>(std::ceil(line.minimum * 20.0 - 1e-9));
    // The height rounds to the nearest twip but the minimum rounds up, so they can cross: both at
    // 10.01 pt give 200 and 201, which is refused.
    if (h[i] < m[i]) return solution;
    slack += h[i] - m[i];
  }
  // Which constraints each line takes part in, to re-rank only those.
  std::vector<std::vector<std::size_t>> uses(lines.size());
  for (std::size_t c = 0; c < constraints.size(); ++c) {
    if (!std::isfinite(constraints[c].limit)) return solution;
    for (const LineHeightBudgetEntry& entry : constraints[c].entries) {
      if (entry.line >= lines.size() || !std::isfinite(entry.weight) || entry.weight < 0.0) return solution;
      // Constraints are visited in ascending order, so looking at the last entry is enough to
      // register a constraint once even when it lists the same line twice.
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
    // A constraint that fails with every line at its minimum can't be met. It stays out of the
    // queue, where it would use up the slack for nothing.
    if (excess(c, m) > kTolerance) {
      infeasible[c] = true;
      solution.infeasible.push_back(c);
    } else {
      ranked.push({excess(c, h), c, 0});
    }
  }

  // Each completed round takes at least one twip from the slack, so the loop ends.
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
      // Lines already at their minimum are left out of q, so the whole cut falls on those that can
      // still give way.
      if (h[entry.line] > m[entry.line]) q += entry.weight * entry.weight;
    }
    if (!(q > 0.0)) break;
    bool changed = false;
    std::vector<std::size_t> touched;
    for (const LineHeightBudgetEntry& entry : entries) {
      const std::int64_t room = h[entry.line] - m[entry.line];
      if (room < 1 || !(entry.weight > 0.0)) continue;
      // Cuts in proportion to weight remove the excess exactly before rounding up. With weights 1
      // and 2 and an excess of 1 pt, q is 5 and the cuts are 0.2 and 0.4 pt, or 4 and 8 twips,
      // which lower the sum by 0.2 + 0.8 = 1 pt.
      const double wanted = std::ceil(entry.weight * over / q * 20.0 - 1e-9);
      // The lower bound of one twip guarantees progress on a tiny excess, and 1e15 keeps the value
      // within the integer range before the conversion.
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
        // Raising the version as the new entry goes in makes all older entries of the constraint
        // stale. A constraint reached through two touched lines is pushed twice, and only the
        // later entry counts.
        ranked.push({excess(c, h), c, ++version[c]});
      }
    }
  }

  solution.heights.reserve(lines.size());
  for (const std::int64_t twips : h) solution.heights.push_back(static_cast<double>(twips) / 20.0);
  for (std::size_t c = 0; c < constraints.size(); ++c) {
    // Infeasible constraints are included, so this can be positive although every constraint that
    // can be met is met.
    solution.largest_excess = std::max(solution.largest_excess, excess(c, h));
  }
  solution.available = true;
  solution.solved = solution.infeasible.empty() && solution.largest_excess <= kTolerance;
  return solution;
}

}  // namespace nxpdf::docx
