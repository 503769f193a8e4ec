#include "layout/analysis/tables/rule_bounded_tables.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "layout/analysis/baselines.h"
#include "layout/analysis/stable_sort.h"
#include "layout/analysis/tables/rule_bounded_grid.h"
#include "layout/analysis/tables/table_checks.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::layout {

namespace {

constexpr std::size_t kMaxPageRuns = 8192;
constexpr std::size_t kMaxPageShapes = 2048;
constexpr int kMaxAttempts = 128;
constexpr double kTolerance = 0.75;
// A rule below the top rule by this much or less is part of it (a doubled
// rule), not the rule under the header.
constexpr double kMinRuleDistance = 4.0;
// How far a run's top may reach above the row edge it belongs under.
constexpr double kRowReach = 1.5;

std::size_t RowOfRun(const TextRun& run, const std::vector<double>& row_edges) {
  const std::size_t rows = row_edges.size() - 1;
  if (run.top < row_edges[1] - kRowReach) return 0;
  std::size_t row = 1;
  for (std::size_t t = 1; t < rows; ++t) {
    if (run.top >= row_edges[t] - kRowReach) row = t;
  }
  return row;
}

// Reading order inside one cell: lines top to bottom (superscripts and the
// like kept on their line), each line left to right.
void OrderCellRuns(std::vector<TextRun>& runs) {
  AnalyseRunBaselines(runs);
  SortRunsIntoReadingOrder(runs);
  for (const PhysicalLine& line : SplitRunsIntoLines(runs)) {
    StableSort(std::span<TextRun>(runs).subspan(line.first, line.end - line.first),
               [](const TextRun& a, const TextRun& b) { return a.left < b.left; });
  }
}

void SetCellInsets(LayoutTableCell& cell, const RuleBoundedGrid& grid, std::size_t row, std::size_t column) {
  if (cell.runs.empty()) return;
  double smallest_left = grid.right, smallest_top = grid.bottom;
  for (const TextRun& run : cell.runs) {
    smallest_left = std::min(smallest_left, run.left);
    smallest_top = std::min(smallest_top, run.top);
  }
  cell.inset_left = std::max(smallest_left - grid.column_edges[column], 0.0);
  cell.inset_top = std::max(smallest_top - grid.row_edges[row], 0.0);
}

// Borders come from rules alone: a row edge found in a text gap has none
// unless a rule happens to lie there. A body row's top is the row above's
// bottom, so only the header row carries a top border.
void SetCellBorders(LayoutTableCell& cell, const Page& page, const RuleBoundedGrid& grid, std::size_t row,
                    std::size_t column) {
  if (row == 0) cell.top_border = BoundingRuleBorder(page, *grid.top_rule);
  for (const BoundingRule* rule : grid.horizontal_rules) {
    if (std::fabs(rule->position - grid.row_edges[row + 1]) <= kTolerance) {
      cell.bottom_border = BoundingRuleBorder(page, *rule);
    }
  }
  for (const BoundingRule* rule : grid.vertical_rules) {
    if (std::fabs(rule->position - grid.column_edges[column]) <= kTolerance) {
      cell.left_border = BoundingRuleBorder(page, *rule);
    }
    if (std::fabs(rule->position - grid.column_edges[column + 1]) <= kTolerance) {
      cell.right_border = BoundingRuleBorder(page, *rule);
    }
  }
}

// Phase two: the cells, their runs, insets and borders, then the check that
// nothing else is drawn inside the frame. Every refusal is decided on where
// the runs lie, so the runs are handed over (`take` gives page run `index`
// to its cell) only once the table is certain, and no page run is read
// after that.
template <typename Take>
std::optional<RuleBoundedTable> BuildCells(const Page& page, const RuleBoundedGrid& grid, Take take) {
  const std::size_t columns = grid.column_edges.size() - 1;
  const std::size_t rows = grid.row_edges.size() - 1;
  std::vector<std::vector<std::uint64_t>> cell_runs(rows * columns);
  std::uint64_t max_paint_order = 0;
  for (std::uint64_t index : grid.content_runs) {
    const TextRun& run = page.text_runs[index];
    const std::optional<std::size_t> column = FindRunColumn(grid.column_edges, run);
    if (!column) return std::nullopt;
    const std::size_t row = RowOfRun(run, grid.row_edges);
    // A run may not straddle a row edge.
    if (run.top < grid.row_edges[row] - kRowReach || RunBaseline(run) > grid.row_edges[row + 1] + kTolerance) {
      return std::nullopt;
    }
    cell_runs[row * columns + *column].push_back(index);
    max_paint_order = std::max(max_paint_order, run.paint_order);
  }

  for (std::size_t t = 0; t < rows; ++t) {
    for (std::size_t c = 0; c < columns; ++c) {
      if (cell_runs[t * columns + c].empty()) {
        // Every header cell names its column; an empty body cell is only
        // believable where rules drew the columns.
        if (t == 0 || !grid.from_rules) return std::nullopt;
      } else if (t == 0) {
        bool column_has_body = false;
        for (std::size_t below = 1; below < rows && !column_has_body; ++below) {
          column_has_body = !cell_runs[below * columns + c].empty();
        }
        if (!column_has_body) return std::nullopt;
      }
    }
  }

  for (std::uint64_t index = 0; index < page.shapes.size(); ++index) {
    const Shape& shape = page.shapes[index];
    if (grid.shapes.contains(index)) {
      max_paint_order = std::max(max_paint_order, shape.paint_order);
    } else if (OverlapsGridInterior(shape.left, shape.top, shape.width, shape.height, grid)) {
      return std::nullopt;
    }
  }
  for (const Image& image : page.images) {
    if (OverlapsGridInterior(image.left, image.top, image.width, image.height, grid)) return std::nullopt;
  }
  for (const LayoutTable& earlier : page.tables) {
    if (OverlapsGridInterior(earlier.left, earlier.top, earlier.width, earlier.height, grid)) return std::nullopt;
  }

  RuleBoundedTable result;
  LayoutTable& table = result.table;
  table.left = grid.left;
  table.top = grid.top;
  table.width = grid.right - grid.left;
  table.height = grid.bottom - grid.top;
  table.max_paint_order = max_paint_order;
  for (std::size_t c = 0; c < columns; ++c) {
    table.column_widths.push_back(grid.column_edges[c + 1] - grid.column_edges[c]);
  }
  for (std::size_t t = 0; t < rows; ++t) table.row_heights.push_back(grid.row_edges[t + 1] - grid.row_edges[t]);
  table.header_rows.assign(rows, false);
  table.header_rows[0] = true;
  ResizeLayoutTableCells(table.cells, rows * columns);
  result.runs.insert(grid.content_runs.begin(), grid.content_runs.end());
  for (std::size_t t = 0; t < rows; ++t) {
    for (std::size_t c = 0; c < columns; ++c) {
      LayoutTableCell& cell = table.cells[t * columns + c];
      const std::vector<std::uint64_t>& indexes = cell_runs[t * columns + c];
      cell.runs.reserve(indexes.size());
      for (std::uint64_t index : indexes) cell.runs.push_back(take(index));
      OrderCellRuns(cell.runs);
      SetCellInsets(cell, grid, t, c);
      SetCellBorders(cell, page, grid, t, c);
    }
  }
  result.shapes = grid.shapes;
  return result;
}

// Keeps the elements whose index is not in `used`, in their order.
template <typename T>
void RemoveUsed(std::vector<T>& items, const std::set<std::uint64_t>& used) {
  if (used.empty()) return;
  std::vector<T> kept;
  kept.reserve(items.size() - std::min(items.size(), used.size()));
  for (std::uint64_t index = 0; index < items.size(); ++index) {
    if (!used.contains(index)) kept.push_back(std::move(items[index]));
  }
  items = std::move(kept);
}

}  // namespace

std::optional<RuleBoundedTable> BuildRuleBoundedTable(const Page& page, std::span<const BoundingRule> rules,
                                                      const BoundingRule& top, const BoundingRule& second,
                                                      const BoundingRule& bottom,
                                                      const std::set<std::uint64_t>& used_runs) {
  const std::optional<RuleBoundedGrid> grid = BuildRuleBoundedGrid(page, rules, top, second, bottom, used_runs);
  if (!grid) return std::nullopt;
  return BuildCells(page, *grid, [&page](std::uint64_t index) { return page.text_runs[index]; });
}

Page RecognizeRuleBoundedTables(Page page) {
  // Joining compares rules pairwise and every attempt scans the whole page.
  if (page.text_runs.size() > kMaxPageRuns || page.shapes.size() > kMaxPageShapes) return page;
  // No frame can hold more runs than the page has.
  if (page.text_runs.size() < kMinRuleBoundedContentRuns) return page;

  const std::vector<BoundingRule> rules = FindBoundingRules(page);

  std::vector<std::size_t> horizontal;
  for (std::size_t r = 0; r < rules.size(); ++r) {
    if (rules[r].is_horizontal) horizontal.push_back(r);
  }
  StableSort(horizontal, [&rules](std::size_t a, std::size_t b) { return rules[a].position < rules[b].position; });

  std::set<std::uint64_t> used_runs;
  std::set<std::uint64_t> used_shapes;
  // Every frame asks which shapes are closed rectangles; the shapes stay as
  // they are until the last frame, so the answers are worked out once.
  std::vector<std::optional<Box>> closed_boxes;
  const auto closed = [&]() -> std::span<const std::optional<Box>> {
    if (closed_boxes.empty() && !page.shapes.empty()) {
      closed_boxes.reserve(page.shapes.size());
      for (const Shape& shape : page.shapes) closed_boxes.push_back(ClosedRectangleBox(shape));
    }
    return closed_boxes;
  };
  int attempts = 0;
  for (std::size_t j = 0; j < horizontal.size() && attempts < kMaxAttempts; ++j) {
    const BoundingRule& top = rules[horizontal[j]];
    if (used_shapes.contains(top.first_shape)) continue;
    std::vector<const BoundingRule*> candidates;
    for (std::size_t k = j + 1; k < horizontal.size(); ++k) {
      const BoundingRule& rule = rules[horizontal[k]];
      if (!used_shapes.contains(rule.first_shape) && std::fabs(rule.start - top.start) <= kTolerance &&
          std::fabs(rule.end - top.end) <= kTolerance && rule.position - top.position > kMinRuleDistance) {
        candidates.push_back(&rule);
      }
    }
    if (candidates.size() < 2) continue;
    // The widest frame first: the farthest bottom rule that works wins.
    for (std::size_t b = candidates.size() - 1; b >= 1 && attempts < kMaxAttempts; --b) {
      ++attempts;
      const std::optional<RuleBoundedGrid> grid =
          BuildRuleBoundedGrid(page, rules, top, *candidates[0], *candidates[b], used_runs, closed());
      if (!grid) continue;
      // The runs of an accepted table leave the page below. Until then later
      // grids read only their boxes, which a move leaves as they were, and
      // refuse them as used.
      std::optional<RuleBoundedTable> found =
          BuildCells(page, *grid, [&page](std::uint64_t index) { return std::move(page.text_runs[index]); });
      if (!found) continue;
      used_runs.insert(found->runs.begin(), found->runs.end());
      used_shapes.insert(found->shapes.begin(), found->shapes.end());
      // Appended at once: later candidates must not overlap it.
      AppendLayoutTable(page.tables, std::move(found->table));
      break;
    }
  }

  RemoveUsed(page.text_runs, used_runs);
  RemoveUsed(page.shapes, used_shapes);
  return page;
}

}  // namespace nxpdf::layout
