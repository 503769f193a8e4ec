// Lowers exact line heights, in whole twips and never below each line's
// minimum, until weighted height budgets hold.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "fonts/font_style_key.h"
#include "layout/page.h"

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

// The style keys of the pages' embedded fonts that carry a program: only
// their glyph ink is known exactly.
using EmbeddedFontStyleKeys = std::set<fonts::FontStyleKey>;
EmbeddedFontStyleKeys CollectEmbeddedFontStyleKeys(const std::vector<layout::Page>& pages);

// The least exact Word line height (points) that keeps the ink of every run
// of the paragraph 0.05 pt inside a line box whose baseline lies at
// `ascent_fraction` of its height; none when some run's ink is unknown.
std::optional<double> ComputeMinimumExactLineHeight(const layout::Paragraph& paragraph, double ascent_fraction,
                                                    const EmbeddedFontStyleKeys& embedded);

// The same for a paragraph's runs given apart from it; `has_attachments`
// stands for inline objects or label runs, which leave no exact height.
std::optional<double> ComputeMinimumExactLineHeight(std::span<const layout::TextRun> line_runs, bool has_attachments,
                                                    double ascent_fraction, const EmbeddedFontStyleKeys& embedded);

LineHeightBudgetSolution SolveLineHeightBudgets(const std::vector<LineHeightBudgetLine>& lines,
                                                const std::vector<LineHeightBudgetConstraint>& constraints);

}  // namespace nxpdf::docx
