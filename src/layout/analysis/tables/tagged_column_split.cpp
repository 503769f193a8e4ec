/*
 * Splits the single column of a table by grouping each row's runs into their tagged cells and
 * picking the vertical positions that fit between the cells' texts. SplitSingleColumnByTags goes
 * through the rows from the top down with ReadRowCells, narrows an interval for each inner
 * boundary, and looks for the one candidate inside it. The new cells are built beside the old ones
 * and put in place last, so a refusal at any step leaves the table as it was.
 */
#include "layout/analysis/tables/tagged_column_split.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "layout/analysis/baselines.h"
#include "layout/analysis/stable_sort.h"
#include "layout/analysis/tables/tagged_edges.h"
#include "layout/analysis/tables/tagged_tables.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::layout {

namespace {

// Text may stray this far outside its row or the table.
constexpr double kSlack = 1.0;
// The most grid columns one row may add up to.
constexpr std::uint64_t kMaxSplitColumns = 128;
// Closer column edges make no usable column.
constexpr double kMinColumnGap = 4.0;

// Top and bottom are summed from the table's row heights. The run indexes in the cells are
// positions in this row's old cell, not in the page.
struct SplitRow {
  double top = 0.0;
  double bottom = 0.0;
  std::vector<TaggedCell> cells;  // sorted by text left
};

// The tagged cells of one row's old cell, or nothing when its runs do not
// form cells of one TR of the table's Table element.
std::optional<std::vector<TaggedCell>> ReadRowCells(const LayoutTable& table, const LayoutTableCell& old, double y0,
                                                    double y1, std::optional<std::uint32_t>& table_id,
                                                    std::uint32_t& row_id) {
  // Refusing a cell without runs also guarantees that the row id is set when it is read after the
  // loop.
  if (old.covered_by_horizontal_merge || old.continues_vertical_merge || old.row_span != 1 ||
      old.runs.empty()) {
    return std::nullopt;
  }
  std::optional<std::uint32_t> this_row;
  std::map<std::uint32_t, TaggedCell> cells;
  for (std::size_t i = 0; i < old.runs.size(); ++i) {
    const TextRun& run = old.runs[i];
    const std::optional<TableCellTags> tags = ReadTableCellTags(run);
    if (!tags || tags->row_span != 1) return std::nullopt;
    // The table id is shared by all rows: the first run of the first row sets it and every later
    // run must match. The row id starts afresh with each call.
    if (table_id && *table_id != tags->table_id) return std::nullopt;
    if (this_row && *this_row != tags->row_id) return std::nullopt;
    table_id = tags->table_id;
    this_row = tags->row_id;
    const bool is_header = tags->is_header;
    // The first run of a cell sets its span and header flag, and the later ones have to agree with
    // it.
    auto [it, created] = cells.try_emplace(tags->cell_id);
    TaggedCell& cell = it->second;
    if (created) {
      cell.cell_id = tags->cell_id;
      cell.column_span = tags->column_span;
      cell.is_header = is_header;
    } else if (cell.column_span != tags->column_span || cell.is_header != is_header) {
      return std::nullopt;
    }
    const Box box = PlainRunBox(run);
    if (!IsFiniteNonEmptyBox(box.left, box.top, box.right, box.bottom)) return std::nullopt;
    // A row from 100 to 120 accepts text between 99 and 121, and the table's sides give the same
    // one point.
    if (box.top < y0 - kSlack || box.bottom > y1 + kSlack || box.left < table.left - kSlack ||
        box.right > table.left + table.width + kSlack) {
      return std::nullopt;
    }
    GrowTextBounds(cell.text_bounds, box);
    cell.run_indexes.push_back(i);
  }
  row_id = *this_row;
  std::vector<TaggedCell> out;
  out.reserve(cells.size());
  for (auto& [cell_id, cell] : cells) out.push_back(std::move(cell));
  return out;
}

}  // namespace

bool SplitSingleColumnByTags(LayoutTable& table, std::span<const double> candidates) {
  const std::size_t row_count = table.row_heights.size();
  if (table.column_widths.size() != 1 || row_count < 2 || table.cells.size() != row_count || candidates.empty()) {
    return false;
  }

  std::optional<std::uint32_t> table_id;
  std::set<std::uint32_t> row_ids;
  std::set<std::uint32_t> cell_ids;
  std::uint64_t columns = 0;
  std::vector<SplitRow> rows(row_count);
  double y = table.top;
  for (std::size_t r = 0; r < row_count; ++r) {
    SplitRow& row = rows[r];
    row.top = y;
    row.bottom = y + table.row_heights[r];
    y = row.bottom;
    std::uint32_t row_id = 0;
    std::optional<std::vector<TaggedCell>> cells =
        ReadRowCells(table, table.cells[r], row.top, row.bottom, table_id, row_id);
    if (!cells) return false;
    // One TR may not supply two ruled rows, and the check on cell ids below does the same for a
    // single cell.
    if (!row_ids.insert(row_id).second) return false;
    std::uint64_t total = 0;
    for (const TaggedCell& cell : *cells) {
      if (!cell_ids.insert(cell.cell_id).second) return false;
      // The total never passes the limit, so this subtraction cannot wrap. At a total of 120, a
      // span of 9 is refused and one of 8 still fits.
      if (cell.column_span > kMaxSplitColumns - total) return false;
      total += cell.column_span;
    }
    // The first row sets the number of grid columns and every other row must add up to the same,
    // whatever its mix of spans.
    if (r > 0 && total != columns) return false;
    if (r == 0) columns = total;
    if (columns < 2 || kMaxTaggedGrid / columns < row_count) return false;
    row.cells = std::move(*cells);
    StableSort(row.cells,
               [](const TaggedCell& a, const TaggedCell& b) { return a.text_bounds.left < b.text_bounds.left; });
  }

  // Boundary k lies between the text of the cells on either side of it in
  // every row that has a cell border there.
  const double table_right = table.left + table.width;
  // Entry k belongs to the boundary on the left of column k. If one row has text ending at 140 and
  // resuming at 160, and another ends at 150 and resumes at 170, the boundary must lie from 150 to
  // 160.
  std::vector<double> lower(columns, table.left);
  std::vector<double> upper(columns, table_right);
  std::vector<bool> seen(columns, false);
  for (const SplitRow& row : rows) {
    std::uint64_t position = 0;
    for (std::size_t i = 1; i < row.cells.size(); ++i) {
      const TaggedCell& before = row.cells[i - 1];
      const TaggedCell& after = row.cells[i];
      position += before.column_span;
      lower[position] = std::max(lower[position], before.text_bounds.right);
      upper[position] = std::min(upper[position], after.text_bounds.left);
      seen[position] = true;
    }
  }
  std::vector<double> edges{table.left};
  for (std::uint64_t k = 1; k < columns; ++k) {
    // Each inner boundary needs at least one row with a cell border on it. If every row covers it
    // with a wider cell, the text gives no evidence of where it lies.
    if (!seen[k]) return false;
    std::optional<double> chosen;
    for (double x : candidates) {
      if (x < lower[k] || x > upper[k]) continue;
      // A second fit makes the choice ambiguous. The same position listed twice in the candidates
      // counts as two fits, so the caller has to pass each one once.
      if (chosen) return false;
      chosen = x;
    }
    // The difference is signed, so this also refuses a boundary that falls to the left of the one
    // before it.
    if (!chosen || *chosen - edges.back() < kMinColumnGap) return false;
    edges.push_back(*chosen);
  }
  if (table_right - edges.back() < kMinColumnGap) return false;
  edges.push_back(table_right);

  std::vector<LayoutTableCell> cells;
  ResizeLayoutTableCells(cells, columns * row_count);
  // Slots that no cell starts in keep this mark, which leaves the columns to the right inside a
  // wider cell covered.
  for (LayoutTableCell& cell : cells) cell.covered_by_horizontal_merge = true;
  for (std::size_t r = 0; r < row_count; ++r) {
    const LayoutTableCell& old = table.cells[r];
    std::uint64_t column = 0;
    for (const TaggedCell& source : rows[r].cells) {
      const double left = edges[column];
      const double right = edges[column + source.column_span];
      if (source.text_bounds.left < left - kSlack || source.text_bounds.right > right + kSlack) return false;
      LayoutTableCell& cell = cells[r * columns + column];
      cell.covered_by_horizontal_merge = false;
      cell.column_span = source.column_span;
      // The old cell's shading filled the whole row, so each cell cut from it takes a copy.
      cell.has_shading = old.has_shading;
      cell.shading_rgb = old.shading_rgb;
      // Copied rather than moved, so that the old cells are still whole if the table is refused
      // before the loop ends.
      for (std::uint64_t index : source.run_indexes) cell.runs.push_back(old.runs[index]);
      AnalyseRunBaselines(cell.runs);
      SortRunsIntoReadingOrder(cell.runs);
      FitCellInsets(cell, left, rows[r].top, right, rows[r].bottom);
      column += source.column_span;
    }
  }

  // Nothing can refuse from here on. The edges begin and end at the table's old sides, so the new
  // widths add up to its old width, and the row heights stay valid.
  table.column_widths.clear();
  for (std::size_t k = 1; k < edges.size(); ++k) table.column_widths.push_back(edges[k] - edges[k - 1]);
  table.cells = std::move(cells);
  return true;
}

}  // namespace nxpdf::layout
