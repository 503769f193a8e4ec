/*
 * Tests a table in stages, each relying on the one before: its box on the page, the sizes of its
 * lists, the sums of its measures, the tiling of its merges and at last the text in its cells. The
 * cell lookups by row and column are in bounds because the cell count has been compared with the
 * grid first. TablePaintOrderRange runs the whole test before it gathers paint orders, so a range
 * is given for valid tables alone.
 */
#include "docx/positioned/table_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace nxpdf::docx {

namespace {

constexpr double kPageSlack = 0.5;

bool AllFinitePositive(const std::vector<double>& values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v) && v > 0.0; });
}

// The measures add up to the side within 2 % of it or 2 pt, whichever is more.
bool SumMatchesSide(const std::vector<double>& measures, double side) {
  double sum = 0.0;
  for (const double v : measures) sum += v;
  // A side of 50 pt allows 2 pt of difference, since 2 % would be just 1 pt; a side of 400 pt
  // allows 8.
  return std::fabs(sum - side) <= std::max(0.02 * side, 2.0);
}

bool IsPlainCellRun(const layout::TextRun& run) {
  return !run.text.empty() && std::isfinite(run.left) && std::isfinite(run.top) && std::isfinite(run.width) &&
         std::isfinite(run.height) && std::isfinite(run.font_size) && std::fabs(run.rotation) <= 0.5 &&
         !run.container_fill.present && !run.container_border.present && !run.is_annotation_text;
}

// Walks the grid row by row with, per column, the rows the open vertical
// region still covers and the column where that region starts; every grid
// position is looked at once because the cursor jumps by each anchor's span.
bool MergesTileGrid(const layout::LayoutTable& table, std::size_t columns, std::size_t rows) {
  // Take three columns whose first cell spans two columns and two rows. Row 0 sets remaining to
  // {2, 2, 0} and the end of the row lowers it to {1, 1, 0}. Row 1 must then open with an empty
  // continuation of row span 0, two columns wide, and ends at {0, 0, 0}.
  std::vector<std::uint64_t> remaining(columns, 0);
  std::vector<std::uint64_t> origin(columns, 0);
  for (std::size_t r = 0; r < rows; ++r) {
    std::size_t c = 0;
    while (c < columns) {
      const layout::LayoutTableCell& cell = table.cells[r * columns + c];
      // The cursor jumps over the cells an anchor covers, so a covered cell met here belongs to no
      // anchor on its left.
      if (cell.covered_by_horizontal_merge) return false;
      const std::uint64_t span = cell.column_span;
      // Comparing with the columns left, instead of adding the span to c, keeps a huge span from
      // wrapping round.
      if (span < 1 || span > columns - c) return false;
      const bool continuation = cell.continues_vertical_merge;
      // A cell must continue a merge exactly when a region from above is still open in its column.
      if (continuation != (remaining[c] > 0)) return false;
      if (continuation) {
        if (cell.row_span != 0 || !cell.runs.empty()) return false;
      } else if (cell.row_span < 1 || cell.row_span > rows - r) {
        return false;
      }
      for (std::size_t m = 0; m < span; ++m) {
        const std::size_t column = c + m;
        if (continuation) {
          // The origin tells apart two neighbouring regions with equally many rows left, which one
          // continuation must not bridge.
          if (remaining[column] != remaining[c] || origin[column] != c) return false;
        } else {
          if (remaining[column] != 0) return false;
          // The count includes the present row; the step at the end of the row takes it off, so a
          // row span of 1 leaves nothing open below.
          remaining[column] = cell.row_span;
          origin[column] = c;
        }
        if (m >= 1) {
          const layout::LayoutTableCell& covered = table.cells[r * columns + column];
          if (!covered.covered_by_horizontal_merge || !covered.runs.empty()) return false;
        }
      }
      // A continuation as narrow as part of its region leaves the rest of
      // the region without a cell.
      if (continuation && c + span < columns && remaining[c + span] > 0 && origin[c + span] == c) return false;
      c += span;
    }
    for (std::uint64_t& left : remaining) {
      if (left > 0) --left;
    }
  }
  return true;
}

bool CellContentIsPlain(const layout::LayoutTable& table, std::size_t columns, std::size_t rows) {
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      const layout::LayoutTableCell& cell = table.cells[r * columns + c];
      if (cell.covered_by_horizontal_merge) continue;
      if (cell.column_span < 1 || cell.column_span > columns - c) return false;
      if (!cell.continues_vertical_merge && (cell.row_span < 1 || cell.row_span > rows - r)) return false;
      // A cell without runs passes, so empty cells do not rule a table out.
      if (!std::all_of(cell.runs.begin(), cell.runs.end(), IsPlainCellRun)) return false;
    }
  }
  return true;
}

}  // namespace

bool ValidateTableGeometry(const layout::LayoutTable& table, const layout::Page& page) {
  if (!std::isfinite(table.left) || !std::isfinite(table.top) || !std::isfinite(table.width) ||
      !std::isfinite(table.height)) {
    return false;
  }
  if (table.left < 0.0 || table.top < 0.0 || !(table.width > 0.0) || !(table.height > 0.0)) return false;
  // Written as negated comparisons so that a page size that is not a number fails too.
  if (!(table.left + table.width <= page.width + kPageSlack) || !(table.top + table.height <= page.height + kPageSlack)) {
    return false;
  }
  const std::size_t columns = table.column_widths.size();
  const std::size_t rows = table.row_heights.size();
  if (columns == 0 || rows == 0) return false;
  // Checked before the product below, which could otherwise wrap and match a wrong cell count.
  if (rows > std::numeric_limits<std::size_t>::max() / columns) return false;
  if (table.cells.size() != columns * rows) return false;
  if (!table.header_rows.empty() && table.header_rows.size() != rows) return false;
  if (!AllFinitePositive(table.column_widths) || !AllFinitePositive(table.row_heights)) return false;
  if (!SumMatchesSide(table.column_widths, table.width) || !SumMatchesSide(table.row_heights, table.height)) {
    return false;
  }
  return MergesTileGrid(table, columns, rows) && CellContentIsPlain(table, columns, rows);
}

std::optional<PaintOrderRange> TablePaintOrderRange(const layout::LayoutTable& table, const layout::Page& page) {
  if (table.max_paint_order == 0 || !ValidateTableGeometry(table, page)) return std::nullopt;
  // Both ends start at the table's own order and the runs widen them: a table at 12 with runs at 7
  // and 9 gives 7 to 12.
  PaintOrderRange range{table.max_paint_order, table.max_paint_order};
  for (const layout::LayoutTableCell& cell : table.cells) {
    if (cell.covered_by_horizontal_merge) continue;
    for (const layout::TextRun& run : cell.runs) {
      if (run.paint_order == 0) return std::nullopt;
      range.low = std::min(range.low, run.paint_order);
      range.high = std::max(range.high, run.paint_order);
    }
  }
  return range;
}

}  // namespace nxpdf::docx
