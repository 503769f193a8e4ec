// Whether a recognised table's geometry and cell grid can be written as a
// Word table on its page.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "layout/box.h"
#include "layout/page.h"

namespace nxpdf::docx {

// A finite box with x, y >= 0 and positive size inside the page (0.5 pt
// slack), a grid of one cell per position whose positive measures add up to
// the box within max(2 %, 2 pt), header flags for no row or for every row,
// merged cells that cover the grid exactly once, and only plain horizontal
// text in the cells. Reads only the page's size; changes nothing.
bool ValidateTableGeometry(const layout::LayoutTable& table, const layout::Page& page);

struct PaintOrderRange {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
};

// The paint orders of a valid table and of every run of its uncovered cells;
// nothing when the grid is invalid or the table or one of those runs has no
// paint order.
std::optional<PaintOrderRange> TablePaintOrderRange(const layout::LayoutTable& table, const layout::Page& page);

// Calls visit(cell, box) row by row for every cell that owns a box of the
// grid: a merged cell's box runs over its whole span, the cells a merge
// covers or continues own none. Nothing for a table whose cells are not
// rows × columns.
template <typename Visit>
void ForEachOwnedCellBox(const layout::LayoutTable& table, Visit visit) {
  const std::size_t columns = table.column_widths.size();
  const std::size_t rows = table.row_heights.size();
  if (columns == 0 || rows == 0 || table.cells.size() != rows * columns) return;
  std::vector<double> xs{table.left}, ys{table.top};
  for (double w : table.column_widths) xs.push_back(xs.back() + w);
  for (double h : table.row_heights) ys.push_back(ys.back() + h);
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      const layout::LayoutTableCell& cell = table.cells[r * columns + c];
      if (cell.covered_by_horizontal_merge || cell.continues_vertical_merge) continue;
      const double right = xs[std::min<std::size_t>(c + std::max<std::uint64_t>(cell.column_span, 1), columns)];
      const double bottom = ys[std::min<std::size_t>(r + std::max<std::uint64_t>(cell.row_span, 1), rows)];
      visit(cell, layout::Box{xs[c], ys[r], right, bottom});
    }
  }
}

}  // namespace nxpdf::docx
