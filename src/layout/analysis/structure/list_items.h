// Operations that both list stages (tagged and untagged) share: which runs
// may take part in a list item, run boxes, the blank runs in the gap between
// a label and its text, the label text of several runs, and the removal of
// the runs a stage consumed. Run sets are positions in the page's text_runs.
#pragma once

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "layout/box.h"
#include "layout/page.h"

namespace nxpdf::layout {

// List levels run from 0 to this.
inline constexpr std::uint64_t kDeepestListLevel = 8;

// The union of nothing: the first UnionBox with it yields the other box.
Box EmptyBox();

// left, top, left + max(width, 0), top + max(height, 0).
Box RunBox(const TextRun& run);
Box UnionBox(const Box& a, const Box& b);

// Non-empty text, no annotation text, no exact glyph placement, not in an
// authored text container, upright within 0.5°, a finite non-empty box.
bool IsListEligibleRun(const TextRun& run);

// Moves the blank runs that fill the gap between the label and the first
// body run on the body's first line from `body` to `separators` and sets
// `body_box` to the union of the runs that stayed. False (nothing changed)
// when the body is empty or holds only blank runs.
bool SeparateLabelGapRuns(const Page& page, const Box& label_box, std::vector<std::uint64_t>& body,
                          std::vector<std::uint64_t>& separators, Box& body_box);

// The texts of the label runs top to bottom, left to right, joined without
// separators; `positions` keeps its order.
std::string BuildLabelText(const Page& page, const std::vector<std::uint64_t>& positions);

// Reading order of list runs: higher first when the tops differ by more than
// 0.75, else smaller left first when the lefts differ by more than 0.5, else
// the run painted first. Tolerant, so only for StableSort.
bool ListReadingOrderBefore(const TextRun& a, const TextRun& b);
// The same on what it reads of the runs, copied out for sorting many runs.
struct ListReadingKey {
  double top = 0.0;
  double left = 0.0;
  std::uint64_t paint_order = 0;
};
// Runs whose tops (lefts) differ by no more than these share a row (a left
// edge) in reading order.
inline constexpr double kListRowTolerance = 0.75;
inline constexpr double kListSameLeftTolerance = 0.5;
// Inline: a page's sort calls the comparison n log n times.
inline ListReadingKey ListReadingKeyOf(const TextRun& run) { return {run.top, run.left, run.paint_order}; }
inline bool ListReadingKeyBefore(const ListReadingKey& a, const ListReadingKey& b) {
  if (std::fabs(a.top - b.top) > kListRowTolerance) return a.top < b.top;
  if (std::fabs(a.left - b.left) > kListSameLeftTolerance) return a.left < b.left;
  return a.paint_order < b.paint_order;
}

// An "LI" paragraph spanning the label and body boxes, its indent the body's
// left minus the label's left; the caller sets the list fields and runs.
Paragraph MakeListItemParagraph(const Box& label_box, const Box& body_box);

// Rebuilds text_runs without the runs at the consumed positions, keeping the
// order of the others.
void RemoveConsumedRuns(Page& page, const std::set<std::uint64_t>& consumed);
// The same with a flag per run of the page.
void RemoveFlaggedRuns(Page& page, const std::vector<bool>& consumed);

}  // namespace nxpdf::layout
