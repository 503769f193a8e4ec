// The merged regions of a ruled grid become cells with spans, in the form
// the Word writer needs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "layout/analysis/baselines.h"
#include "layout/analysis/tables/cell_styles.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::layout {

namespace {

// Distances from the region's sides to the union of its runs; text sitting
// high in a tall region keeps at most half the height below it.
void MeasureInsets(const std::vector<TextRun>& runs, const Box& region, LayoutTableCell& cell) {
  if (runs.empty()) return;
  double left = std::numeric_limits<double>::infinity();
  double top = std::numeric_limits<double>::infinity();
  double right = -std::numeric_limits<double>::infinity();
  double bottom = -std::numeric_limits<double>::infinity();
  for (const TextRun& run : runs) {
    left = std::min(left, run.left);
    top = std::min(top, run.top);
    right = std::max(right, run.left + std::max(run.width, 0.0));
    bottom = std::max(bottom, run.top + std::max(run.height, 0.0));
  }
  const double width = region.right - region.left;
  const double height = region.bottom - region.top;
  cell.inset_left = std::clamp(left - region.left, 0.0, width);
  cell.inset_top = std::clamp(top - region.top, 0.0, height);
  cell.inset_right = std::clamp(region.right - right, 0.0, width);
  cell.inset_bottom = std::clamp(region.bottom - bottom, 0.0, height / 2.0);
}

// The top or bottom border of a region over columns left..right: none
// where the rule covers only part of that side (a region cut from one that
// was no rectangle meets its neighbours' rules there), since Word draws a
// cell's border along its whole side; the cells beside it draw their part.
CellBorder SpanBorder(const Page& page, const std::vector<RuleSegment>& segments, const RuleLineIndex& lines,
                      double position, double left, double right) {
  std::vector<std::uint64_t> on_line;
  lines.ForEachNear(0, position, 0.5 + 1e-3, [&](std::uint64_t index) { on_line.push_back(index); });
  if (MeasureEdgeCoverage(segments, on_line, 0, position, left, right) == 1) return {};
  return CellBorderFromRules(page, segments, lines, 0, position, left, right);
}

}  // namespace

std::optional<std::vector<MergedRegion>> PlanMergedRegions(const RuledGrid& grid, const GridCells& grid_cells,
                                                          const std::vector<LayoutTableCell>& cells) {
  const std::size_t columns = grid.column_edges.size() - 1;
  const std::size_t rows = grid.row_edges.size() - 1;
  if (cells.size() != columns * rows) return std::nullopt;
  std::vector<MergedRegion> regions;
  regions.reserve(grid_cells.regions.size());
  for (const auto& [root, members] : grid_cells.regions) {
    const std::optional<RegionSpan> span = RectangularRegionSpan(members, columns, rows);
    if (!span) return std::nullopt;
    MergedRegion& region = regions.emplace_back(MergedRegion{*span, members});
    for (std::uint64_t index : members) {
      if (cells[index].has_shading && !region.shaded) {
        region.shaded = true;
        region.shading = cells[index].shading_rgb;
      }
    }
    for (std::uint64_t index : members) {
      const LayoutTableCell& cell = cells[index];
      if (region.shaded && (!cell.has_shading || cell.shading_rgb != region.shading)) return std::nullopt;
    }
  }
  return regions;
}

void MergeGridCells(const Page& page, const std::vector<RuleSegment>& segments, const RuledGrid& grid,
                    const std::vector<MergedRegion>& regions, std::vector<LayoutTableCell>& cells) {
  const auto& columns_edges = grid.column_edges;
  const auto& rows_edges = grid.row_edges;
  const std::size_t columns = columns_edges.size() - 1;
  std::vector<LayoutTableCell> old_cells = std::move(cells);
  cells.clear();
  ResizeLayoutTableCells(cells, old_cells.size());
  for (LayoutTableCell& cell : cells) cell.covered_by_horizontal_merge = true;
  const RuleLineIndex lines(segments, grid.segments);

  for (const MergedRegion& region : regions) {
    const std::size_t r0 = region.span.first_row, r1 = region.span.last_row;
    const std::size_t c0 = region.span.first_column, c1 = region.span.last_column;
    const std::size_t span_columns = c1 - c0 + 1;
    const std::size_t span_rows = r1 - r0 + 1;
    std::vector<TextRun> runs;
    std::size_t run_count = 0;
    for (std::uint64_t index : region.members) run_count += old_cells[index].runs.size();
    for (std::uint64_t index : region.members) {
      LayoutTableCell& old = old_cells[index];
      // The first runs are taken over as a whole list; a one-cell region,
      // the usual one, then moves no run at all.
      if (runs.empty()) {
        runs = std::move(old.runs);
        runs.reserve(run_count);
      } else {
        std::move(old.runs.begin(), old.runs.end(), std::back_inserter(runs));
      }
    }
    AnalyseRunBaselines(runs);
    SortRunsIntoReadingOrder(runs);

    const double left = columns_edges[c0];
    const double right = columns_edges[c1 + 1];
    for (std::size_t r = r0; r <= r1; ++r) {
      LayoutTableCell& cell = cells[r * columns + c0];
      cell.covered_by_horizontal_merge = false;
      cell.column_span = span_columns;
      cell.has_shading = region.shaded;
      cell.shading_rgb = region.shading;
      cell.left_border = CellBorderFromRules(page, segments, lines, 1, left, rows_edges[r], rows_edges[r + 1]);
      cell.right_border = CellBorderFromRules(page, segments, lines, 1, right, rows_edges[r], rows_edges[r + 1]);
      if (r == r0) {
        cell.top_border = SpanBorder(page, segments, lines, rows_edges[r0], left, right);
        cell.row_span = span_rows;
        MeasureInsets(runs, {left, rows_edges[r0], right, rows_edges[r1 + 1]}, cell);
        cell.runs = std::move(runs);
      } else {
        cell.row_span = 0;
        cell.continues_vertical_merge = true;
      }
      if (r == r1) {
        cell.bottom_border = SpanBorder(page, segments, lines, rows_edges[r1 + 1], left, right);
      }
    }
  }
}

bool MergeGridCells(const Page& page, const std::vector<RuleSegment>& segments, const RuledGrid& grid,
                    const GridCells& grid_cells, std::vector<LayoutTableCell>& cells) {
  const std::optional<std::vector<MergedRegion>> regions = PlanMergedRegions(grid, grid_cells, cells);
  if (!regions) return false;
  MergeGridCells(page, segments, grid, *regions, cells);
  return true;
}

}  // namespace nxpdf::layout
