#include "layout/analysis/tables/gap_column_split.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "layout/analysis/stable_sort.h"
#include "layout/analysis/text_lines.h"
#include "layout/analysis/tables/ruled_boxes.h"

namespace nxpdf::layout {

namespace {

// A column pair is told from words of one column by a gap of an em at
// least; fewer than three rows do not show columns.
constexpr double kMinGapEm = 1.0;
constexpr std::size_t kMinCells = 3;

// The cuts of column c: the middles of the gaps every text cell of the
// column has text on both sides of, ascending; none when the column cannot
// be cut.
std::vector<double> CutsOfColumn(const LayoutTable& table, std::size_t c, double left, double right) {
  const std::size_t columns = table.column_widths.size();
  const std::size_t rows = table.row_heights.size();
  std::vector<std::pair<double, double>> spans;
  std::vector<std::size_t> text_cells;
  double size = 0.0;
  for (std::size_t r = 0; r < rows; ++r) {
    const LayoutTableCell& cell = table.cells[r * columns + c];
    if (cell.continues_vertical_merge || cell.row_span != 1) return {};
    if (cell.covered_by_horizontal_merge || cell.column_span != 1) continue;
    bool any = false;
    for (const TextRun& run : cell.runs) {
      if (IsBlankTextRun(run)) continue;
      spans.emplace_back(run.left, PlainRunRight(run));
      size = std::max(size, run.font_size);
      any = true;
    }
    if (any) text_cells.push_back(r);
  }
  if (text_cells.size() < kMinCells || !(size > 0.0)) return {};
  StableSort(spans, [](const auto& a, const auto& b) { return a.first < b.first; });
  // The gaps between the runs of the whole column, inside its edges.
  std::vector<std::pair<double, double>> gaps;
  double reach = spans.front().second;
  for (const auto& [from, to] : spans) {
    if (from - reach >= kMinGapEm * size && reach > left && from < right) gaps.emplace_back(reach, from);
    reach = std::max(reach, to);
  }
  std::vector<double> cuts;
  for (const auto& [gap_left, gap_right] : gaps) {
    const bool both_sides = std::all_of(text_cells.begin(), text_cells.end(), [&](std::size_t r) {
      const LayoutTableCell& cell = table.cells[r * columns + c];
      bool before = false;
      bool after = false;
      for (const TextRun& run : cell.runs) {
        if (IsBlankTextRun(run)) continue;
        before = before || PlainRunRight(run) <= gap_left;
        after = after || run.left >= gap_right;
      }
      return before && after;
    });
    if (both_sides) cuts.push_back((gap_left + gap_right) / 2.0);
  }
  return cuts;
}

// The insets of a part of a cell from its text: the distance from each side
// to the runs' ends, none where it holds no text.
void FitPartInsets(LayoutTableCell& part, double left, double right) {
  double text_left = right;
  double text_right = left;
  for (const TextRun& run : part.runs) {
    if (IsBlankTextRun(run)) continue;
    text_left = std::min(text_left, run.left);
    text_right = std::max(text_right, PlainRunRight(run));
  }
  if (text_left > text_right) return;
  part.inset_left = std::clamp(text_left - left, 0.0, right - left);
  part.inset_right = std::clamp(right - text_right, 0.0, right - left);
}

}  // namespace

void SplitColumnsAtTextGaps(LayoutTable& table) {
  const std::size_t columns = table.column_widths.size();
  const std::size_t rows = table.row_heights.size();
  if (columns == 0 || table.cells.size() != columns * rows) return;
  std::vector<double> edges{table.left};
  for (double width : table.column_widths) edges.push_back(edges.back() + width);

  std::vector<std::vector<double>> cuts(columns);
  bool any = false;
  for (std::size_t c = 0; c < columns; ++c) {
    cuts[c] = CutsOfColumn(table, c, edges[c], edges[c + 1]);
    any = any || !cuts[c].empty();
  }
  if (!any) return;

  // Each column's parts, left to right, as edges.
  std::vector<std::vector<double>> part_edges(columns);
  std::vector<double> widths;
  for (std::size_t c = 0; c < columns; ++c) {
    part_edges[c].push_back(edges[c]);
    part_edges[c].insert(part_edges[c].end(), cuts[c].begin(), cuts[c].end());
    part_edges[c].push_back(edges[c + 1]);
    for (std::size_t k = 0; k + 1 < part_edges[c].size(); ++k) widths.push_back(part_edges[c][k + 1] - part_edges[c][k]);
  }
  const auto parts = [&](std::size_t c) { return part_edges[c].size() - 1; };

  std::vector<LayoutTableCell> cells;
  cells.reserve(widths.size() * rows);
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      LayoutTableCell& whole = table.cells[r * columns + c];
      if (parts(c) == 1 && (whole.covered_by_horizontal_merge || whole.column_span == 1)) {
        cells.push_back(std::move(whole));
        continue;
      }
      if (whole.covered_by_horizontal_merge || whole.column_span != 1) {
        // A merged cell spans every part of the columns it spans; the parts
        // of this column after the first are covered by it as well.
        LayoutTableCell covered;
        covered.covered_by_horizontal_merge = true;
        covered.has_shading = whole.has_shading;
        covered.shading_rgb = whole.shading_rgb;
        if (!whole.covered_by_horizontal_merge) {
          std::uint64_t span = 0;
          const std::size_t last = std::min<std::size_t>(c + whole.column_span, columns);
          for (std::size_t k = c; k < last; ++k) span += parts(k);
          whole.column_span = span;
          cells.push_back(std::move(whole));
        } else {
          cells.push_back(covered);
        }
        for (std::size_t k = 1; k < parts(c); ++k) cells.push_back(covered);
        continue;
      }
      // The runs go to the part that holds their middle.
      std::vector<LayoutTableCell> split(parts(c));
      for (std::size_t k = 0; k < split.size(); ++k) {
        LayoutTableCell& part = split[k];
        part.has_shading = whole.has_shading;
        part.shading_rgb = whole.shading_rgb;
        part.top_border = whole.top_border;
        part.bottom_border = whole.bottom_border;
        part.inset_top = whole.inset_top;
        part.inset_bottom = whole.inset_bottom;
      }
      split.front().left_border = whole.left_border;
      split.back().right_border = whole.right_border;
      for (TextRun& run : whole.runs) {
        const double middle = (run.left + PlainRunRight(run)) / 2.0;
        std::size_t k = 0;
        while (k + 1 < split.size() && middle >= part_edges[c][k + 1]) ++k;
        split[k].runs.push_back(std::move(run));
      }
      for (std::size_t k = 0; k < split.size(); ++k) {
        FitPartInsets(split[k], part_edges[c][k], part_edges[c][k + 1]);
        cells.push_back(std::move(split[k]));
      }
    }
  }
  table.column_widths = std::move(widths);
  table.cells = std::move(cells);
}

}  // namespace nxpdf::layout
