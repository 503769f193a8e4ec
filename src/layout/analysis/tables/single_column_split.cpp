/*
 * Cuts a one-column ruled table into columns where its horizontal rules stop and restart. Rule
 * ends inside the table are grouped by x, and a group becomes a candidate split when ends and
 * starts meet on at least two row lines. The candidates go to SplitSingleColumnByTags, which can
 * still refuse them. Borders are read afresh from the rule segments only after it succeeds,
 * because they depend on the new column widths and spans.
 */
#include "layout/analysis/tables/single_column_split.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "layout/analysis/stable_sort.h"
#include "layout/analysis/tables/cell_styles.h"
#include "layout/analysis/tables/tagged_column_split.h"

namespace nxpdf::layout {

namespace {

// Rule ends this close to the table's sides are its corners, not breaks.
constexpr double kBreakInset = 4.0;
// Break points this close in x are one column boundary; rule ends this
// close in y lie on one row line.
constexpr double kBreakTolerance = 0.5;

struct BreakPoint {
  double x = 0.0;
  double y = 0.0;
  bool is_start = false;
};

// One empty cell or one run without a semantic path is enough to rule out the whole table.
bool HoldsOnlyTaggedRuns(const LayoutTable& table) {
  for (const LayoutTableCell& cell : table.cells) {
    if (cell.runs.empty()) return false;
    for (const TextRun& run : cell.runs) {
      if (run.semantic_path.empty()) return false;
    }
  }
  return true;
}

// How many row lines both end one rule and start the next; both lists are
// ascending.
std::size_t CountMatchingRows(const std::vector<double>& starts, const std::vector<double>& ends) {
  std::size_t matches = 0;
  std::size_t s = 0;
  std::size_t e = 0;
  while (s < starts.size() && e < ends.size()) {
    if (std::abs(starts[s] - ends[e]) <= kBreakTolerance) {
      ++matches;
      ++s;
      ++e;
    } else if (starts[s] < ends[e]) {
      // The smaller y has no partner left in the other ascending list, so only that side advances.
      ++s;
    } else {
      ++e;
    }
  }
  return matches;
}

// The x positions where the grid's horizontal rules break, and start again,
// on more than one row line.
std::vector<double> FindRuleBreaks(const LayoutTable& table, const std::vector<RuleSegment>& segments,
                                   const RuledGrid& grid) {
  std::vector<BreakPoint> points;
  const auto add = [&](double x, double y, bool is_start) {
    if (table.left + kBreakInset < x && x < table.left + table.width - kBreakInset) {
      points.push_back(BreakPoint{x, y, is_start});
    }
  };
  for (std::uint64_t index : grid.segments) {
    const RuleSegment& segment = segments[index];
    if (segment.orientation != 0) continue;
    add(segment.end, segment.position, false);
    add(segment.start, segment.position, true);
  }
  // The grouping below scans neighbours, so points must be in x order first.
  StableSort(points, [](const BreakPoint& a, const BreakPoint& b) { return a.x < b.x; });

  std::vector<double> splits;
  for (std::size_t first = 0; first < points.size();) {
    std::size_t next = first;
    std::vector<double> starts;
    std::vector<double> ends;
    double x_sum = 0.0;
    // The distance is measured from the group's first point, so groups cannot chain: 200.0 and
    // 200.4 join, but 200.8 starts a new group.
    while (next < points.size() && points[next].x - points[first].x <= kBreakTolerance) {
      (points[next].is_start ? starts : ends).push_back(points[next].y);
      x_sum += points[next].x;
      ++next;
    }
    // Clustering merges points on one row line, so duplicates count once, and gives the ascending
    // order CountMatchingRows needs.
    starts = ClusterEdgePositions(std::move(starts));
    ends = ClusterEdgePositions(std::move(ends));
    // Ends at x 200.0 and starts at 200.4, both on rows y 100 and 120, give two matches and a
    // split at 200.2; with row 100 alone the group is dropped.
    if (CountMatchingRows(starts, ends) > 1) splits.push_back(x_sum / static_cast<double>(next - first));
    first = next;
  }
  return splits;
}

}  // namespace

void SplitSingleColumnTable(const Page& page, const std::vector<RuleSegment>& segments, const RuledGrid& grid,
                            LayoutTable& table) {
  if (table.column_widths.size() != 1 || !HoldsOnlyTaggedRuns(table)) return;
  const std::vector<double> splits = FindRuleBreaks(table, segments, grid);
  if (!SplitSingleColumnByTags(table, splits)) return;

  std::vector<double> column_edges{table.left};
  for (double width : table.column_widths) column_edges.push_back(column_edges.back() + width);
  const std::size_t columns = table.column_widths.size();
  const std::size_t rows = table.row_heights.size();
  const RuleLineIndex lines(segments, grid.segments);
  // Row edges come from the grid and heights from the table, so the loop stops at the shorter of
  // the two.
  for (std::size_t i = 0; i < rows && i + 1 < grid.row_edges.size(); ++i) {
    const double row_top = grid.row_edges[i];
    const double row_bottom = grid.row_edges[i + 1];
    for (std::size_t j = 0; j < columns; ++j) {
      LayoutTableCell& cell = table.cells[i * columns + j];
      if (cell.covered_by_horizontal_merge) continue;
      const double e0 = column_edges[j];
      // A cell's right edge is that of its last spanned column, capped at the table's last edge.
      const double e1 = column_edges[std::min<std::size_t>(j + cell.column_span, columns)];
      cell.top_border = CellBorderFromRules(page, segments, lines, 0, row_top, e0, e1);
      cell.bottom_border = CellBorderFromRules(page, segments, lines, 0, row_bottom, e0, e1);
      cell.left_border = CellBorderFromRules(page, segments, lines, 1, e0, row_top, row_bottom);
      cell.right_border = CellBorderFromRules(page, segments, lines, 1, e1, row_top, row_bottom);
    }
  }
}

}  // namespace nxpdf::layout
