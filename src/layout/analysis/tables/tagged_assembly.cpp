/*
 * Places the cells of one tagged table on a grid, measures the grid lines from their text, and
 * fills a LayoutTable with the page's runs. Rows are ordered by position, then each cell takes the
 * first free columns in its row, while row spans from above block the columns they cover. The grid
 * must come out completely filled, and both sets of edges must be found, before any output is
 * built. Every refusal comes before the first run is moved, and a new check has to stay on that
 * side.
 */
#include "layout/analysis/tables/tagged_assembly.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include "layout/analysis/baselines.h"
#include "layout/analysis/stable_sort.h"
#include "layout/analysis/tables/tagged_edges.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::layout {

namespace {

// Rows and cells whose text starts this close are taken as level, and their
// ids keep them in tag order.
constexpr double kOrderTolerance = 3.0;

bool IsUsableBounds(const Box& box) { return IsFiniteNonEmptyBox(box.left, box.top, box.right, box.bottom); }

// The first start column at or after `from` whose `span` columns are all
// free in `taken` (columns past its end are free), or nothing when no start
// column up to the grid limit fits. A taken column inside the window moves
// the next try past it, so the search is linear in the row width.
std::optional<std::uint64_t> FindFreeStart(const std::vector<bool>& taken, std::uint64_t from, std::uint64_t span) {
  std::uint64_t start = from;
  while (start < kMaxTaggedGrid) {
    std::uint64_t blocked = start + span;
    const std::uint64_t stop = std::min<std::uint64_t>(start + span, taken.size());
    // Scanned from the right, so one pass finds the last taken column of the window. With columns
    // 0 and 2 taken and a span of 2 from 0, column 0 blocks the first window, column 2 blocks the
    // window at 1, and the answer is 3.
    for (std::uint64_t k = stop; k > start; --k) {
      if (taken[k - 1]) {
        blocked = k - 1;
        break;
      }
    }
    if (blocked == start + span) return start;
    start = blocked + 1;
  }
  return std::nullopt;
}

}  // namespace

bool CompareTaggedRows(const TaggedRow& a, const TaggedRow& b) {
  // Being level does not carry over: with tops of 100, 102 and 104 the first two are level and so
  // are the last two, yet the first goes before the third.
  if (std::abs(a.text_bounds.top - b.text_bounds.top) > kOrderTolerance) {
    return a.text_bounds.top < b.text_bounds.top;
  }
  if (std::abs(a.text_bounds.left - b.text_bounds.left) > kOrderTolerance) {
    return a.text_bounds.left < b.text_bounds.left;
  }
  return a.row_id < b.row_id;
}

bool CompareTaggedCells(const TaggedCell& a, const TaggedCell& b) {
  // Tops play no part here, so a cell whose text sits lower in its row still takes its place by
  // its left. Lefts of 50 and 52 count as level and fall back to the ids.
  if (std::abs(a.text_bounds.left - b.text_bounds.left) > kOrderTolerance) {
    return a.text_bounds.left < b.text_bounds.left;
  }
  return a.cell_id < b.cell_id;
}

std::optional<LayoutTable> BuildTaggedTable(Page& page, const TaggedTable& table,
                                            std::set<std::uint64_t>& used_runs) {
  if (!table.consistent || table.rows.empty()) return std::nullopt;
  std::vector<const TaggedRow*> rows;
  rows.reserve(table.rows.size());
  for (const auto& [row_id, row] : table.rows) {
    if (row.cells.empty() || !IsUsableBounds(row.text_bounds)) return std::nullopt;
    rows.push_back(&row);
  }
  StableSort(rows, [](const TaggedRow* a, const TaggedRow* b) { return CompareTaggedRows(*a, *b); });
  const std::uint64_t row_count = rows.size();

  // Counter k: how many rows below the current one column k is still taken
  // by a row span from above.
  std::vector<std::uint64_t> pending;
  // Kept for all rows until the end, because a later row may widen the grid and an earlier one
  // must then be found too short.
  std::vector<std::vector<bool>> occupancy(row_count);
  std::vector<CellPlacement> placements;
  std::set<std::uint32_t> seen_cells;
  for (std::uint64_t r = 0; r < row_count; ++r) {
    std::vector<const TaggedCell*> cells;
    cells.reserve(rows[r]->cells.size());
    for (const auto& [cell_id, cell] : rows[r]->cells) {
      if (!cell.consistent || !IsUsableBounds(cell.text_bounds)) return std::nullopt;
      if (!seen_cells.insert(cell_id).second) return std::nullopt;
      // A row span has to end inside the table: with three rows, a cell at r = 1 may span at most
      // two.
      if (cell.row_span > row_count - r) return std::nullopt;
      cells.push_back(&cell);
    }
    StableSort(cells, [](const TaggedCell* a, const TaggedCell* b) { return CompareTaggedCells(*a, *b); });

    std::vector<bool>& taken = occupancy[r];
    taken.resize(pending.size());
    for (std::size_t k = 0; k < pending.size(); ++k) taken[k] = pending[k] != 0;
    const std::size_t row_first_placement = placements.size();
    std::uint64_t cursor = 0;
    for (const TaggedCell* cell : cells) {
      if (placements.size() >= kMaxTaggedGrid) return std::nullopt;
      // The cursor only moves right, which keeps the cells in sorted order. A gap skipped by a
      // wide cell is therefore not filled by a later narrow one, and the check for a full grid
      // refuses the table.
      const std::optional<std::uint64_t> start = FindFreeStart(taken, cursor, cell->column_span);
      // The search bounds only the start column, so the end is checked here before the vectors
      // grow to it.
      if (!start || *start + cell->column_span > kMaxTaggedGrid) return std::nullopt;
      const std::uint64_t end = *start + cell->column_span;
      if (taken.size() < end) taken.resize(end, false);
      if (pending.size() < end) pending.resize(end, 0);
      std::fill(taken.begin() + static_cast<std::ptrdiff_t>(*start), taken.begin() + static_cast<std::ptrdiff_t>(end),
                true);
      placements.push_back(CellPlacement{cell, r, *start});
      cursor = end;
    }
    // Count down first, then enter this row's own spans. A span of 3 placed in row 0 leaves 2 for
    // row 1 and 1 for row 2, and frees the column in row 3; in the other order it would lose a row
    // at once.
    for (std::uint64_t& counter : pending) {
      if (counter != 0) --counter;
    }
    for (std::size_t p = row_first_placement; p < placements.size(); ++p) {
      const CellPlacement& placed = placements[p];
      if (placed.cell->row_span <= 1) continue;
      for (std::uint64_t k = placed.start_column; k < placed.start_column + placed.cell->column_span; ++k) {
        pending[k] = placed.cell->row_span - 1;
      }
    }
  }
  if (placements.size() <= 1) return std::nullopt;
  if (std::any_of(pending.begin(), pending.end(), [](std::uint64_t counter) { return counter != 0; })) {
    return std::nullopt;
  }
  const std::uint64_t column_count = pending.size();
  // Dividing tests columns times rows against the limit without forming the product.
  if (kMaxTaggedGrid / column_count < row_count) return std::nullopt;
  for (std::vector<bool>& taken : occupancy) {
    // Columns added by later rows count as free in this one. If one row fills three columns and
    // another only two, the shorter row gets a free third column and the table is refused.
    taken.resize(column_count, false);
    if (std::find(taken.begin(), taken.end(), false) != taken.end()) return std::nullopt;
  }

  const std::optional<std::vector<double>> column_edges = ComputeTaggedColumnEdges(page, placements, column_count);
  if (!column_edges) return std::nullopt;
  const std::optional<std::vector<double>> row_edges = ComputeTaggedRowEdges(page, rows);
  if (!row_edges) return std::nullopt;

  LayoutTable out;
  out.left = column_edges->front();
  out.top = row_edges->front();
  out.width = column_edges->back() - out.left;
  out.height = row_edges->back() - out.top;
  for (std::uint64_t k = 0; k < column_count; ++k) out.column_widths.push_back((*column_edges)[k + 1] - (*column_edges)[k]);
  for (std::uint64_t r = 0; r < row_count; ++r) {
    out.row_heights.push_back((*row_edges)[r + 1] - (*row_edges)[r]);
    const auto& cells = rows[r]->cells;
    // Only cells that start in this row are asked; a cell spanning down into it from above has no
    // say.
    out.header_rows.push_back(
        std::all_of(cells.begin(), cells.end(), [](const auto& entry) { return entry.second.is_header; }));
  }
  ResizeLayoutTableCells(out.cells, column_count * row_count);
  // Start with every slot covered, then open the ones that matter. For a cell of 2 by 2 the top
  // left slot becomes the cell and the one below it its continuation, while the two on the right
  // stay covered.
  for (LayoutTableCell& cell : out.cells) cell.covered_by_horizontal_merge = true;

  std::vector<std::uint64_t> placed_runs;
  for (const CellPlacement& placed : placements) {
    const TaggedCell& source = *placed.cell;
    const std::uint64_t column = placed.start_column;
    LayoutTableCell& cell = out.cells[placed.row * column_count + column];
    cell.covered_by_horizontal_merge = false;
    cell.column_span = source.column_span;
    cell.row_span = source.row_span;
    // Past the last refusal: the runs leave the page with the table, and
    // each belongs to this one cell, so nothing reads them there again.
    cell.runs.reserve(source.run_indexes.size());
    for (std::uint64_t index : source.run_indexes) {
      out.max_paint_order = std::max(out.max_paint_order, page.text_runs[index].paint_order);
      // Moving leaves an emptied entry behind and the vector keeps its length, so the other run
      // indexes still point at the right runs.
      cell.runs.push_back(std::move(page.text_runs[index]));
      placed_runs.push_back(index);
    }
    AnalyseRunBaselines(cell.runs);
    SortRunsIntoReadingOrder(cell.runs);
    // The insets are measured against the whole merged rectangle, so the far edges are taken after
    // the last spanned column and row.
    FitCellInsets(cell, (*column_edges)[column], (*row_edges)[placed.row], (*column_edges)[column + source.column_span],
                  (*row_edges)[placed.row + source.row_span]);
    for (std::uint64_t r = placed.row + 1; r < placed.row + source.row_span; ++r) {
      LayoutTableCell& below = out.cells[r * column_count + column];
      below.covered_by_horizontal_merge = false;
      below.column_span = source.column_span;
      below.row_span = 0;
      below.continues_vertical_merge = true;
    }
  }
  used_runs.insert(placed_runs.begin(), placed_runs.end());
  return out;
}

}  // namespace nxpdf::layout
