// Which source text a line of a table cell came from, and the planner that
// turns line positions measured in an earlier Word rendering back into line
// heights and whole-twip position corrections.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "docx/model/source_line_key.h"
#include "docx/planning/metrics/layout_feedback.h"
#include "docx/planning/natural/line_height_budgets.h"
#include "layout/page.h"

namespace nxpdf::docx {

// The key of a cell whose runs form one line with one key; none otherwise.
std::optional<SourceLineKey> FindSingleSourceLineKey(const layout::LayoutTableCell& cell);
// One key per source line of the cell, in line order; empty when the cell is
// merged over, has no runs, or any run or line cannot be keyed reliably.
std::vector<SourceLineKey> CollectSourceLineKeys(const layout::LayoutTableCell& cell);

// One native line of a page.
struct FeedbackLine {
  double top = 0.0;      // points, source top
  double height = 0.0;   // points, source height
  double ascent_fraction = 0.0;
  double ink_minimum = 0.0;  // points: the least height that keeps the ink
  bool metrics = false;  // ascent fraction and ink minimum are present
  std::int32_t correction = 0;  // twips, the measured baseline correction
};

// A column of lines, top to bottom, that must stay above `bottom_limit`.
struct FeedbackLane {
  std::vector<std::uint64_t> lines;
  double bottom_limit = 0.0;
};

struct FeedbackLineHeightPlan {
  std::vector<double> tops;
  std::vector<double> heights;
  std::vector<std::int32_t> corrections;
  std::uint64_t iterations = 0;
  bool feasible = false;
  bool converged = false;
  std::uint64_t adjusted_line_heights = 0;
  std::uint64_t height_projection_steps = 0;
  std::uint64_t position_constraints = 0;
  bool budget_solved = false;
};

// Lowers line heights that would overflow their lane, then chooses
// corrections close to the measured ones that keep every line below the
// one above it and above its lane's limit. Unusable input ends the
// planning early with what has been planned so far.
FeedbackLineHeightPlan PlanFeedbackLineHeights(std::span<const FeedbackLine> lines,
                                               std::span<const FeedbackLane> lanes);

}  // namespace nxpdf::docx
