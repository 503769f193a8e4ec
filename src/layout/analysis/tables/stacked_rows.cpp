#include "layout/analysis/tables/stacked_rows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "layout/analysis/text_lines.h"

namespace nxpdf::layout {

namespace {

// What the split reads of one line of a cell.
struct CellLine {
  std::size_t first = 0;  // runs first..end of the cell
  std::size_t end = 0;
  double top = 0.0;
  double bottom = 0.0;
  double left = 0.0;
  double right = 0.0;
  double baseline = 0.0;
  double font_size = 0.0;
};

std::optional<std::vector<CellLine>> LinesOfCell(const std::vector<TextRun>& runs) {
  std::vector<CellLine> lines;
  for (const PhysicalLine& physical : SplitRunsIntoLines(runs)) {
    CellLine line;
    line.first = physical.first;
    line.end = physical.end;
    line.top = std::numeric_limits<double>::infinity();
    line.bottom = -std::numeric_limits<double>::infinity();
    line.left = std::numeric_limits<double>::infinity();
    line.right = -std::numeric_limits<double>::infinity();
    std::optional<double> baseline = physical.baseline;
    for (std::size_t i = physical.first; i < physical.end; ++i) {
      const TextRun& run = runs[i];
      if (IsBlankTextRun(run)) continue;
      line.top = std::min(line.top, RunTextTop(run));
      line.bottom = std::max(line.bottom, RunTextBottom(run));
      line.left = std::min(line.left, run.left);
      line.right = std::max(line.right, run.left + run.width);
      line.font_size = std::max(line.font_size, run.font_size);
      // Runs without glyph evidence give no dominant baseline: the first
      // with ink stands for the line.
      if (!baseline) baseline = EffectiveBaseline(run);
    }
    if (!baseline) return std::nullopt;
    line.baseline = *baseline;
    // A line of blanks only is no record.
    if (!(line.font_size > 0.0) || !std::isfinite(line.top + line.bottom + line.left + line.right)) return std::nullopt;
    lines.push_back(line);
  }
  return lines;
}

// The width of the first word of a line: from its first ink to the first
// space, in a run's text (its share of the run's width, by characters) or
// between runs (a gap of a fifth of the size); runs may hold a glyph each.
double FirstWordWidth(const std::vector<TextRun>& runs, const CellLine& line) {
  std::optional<double> left;
  double right = 0.0;
  for (std::size_t i = line.first; i < line.end; ++i) {
    const TextRun& run = runs[i];
    if (IsBlankTextRun(run)) {
      if (left) break;
      continue;
    }
    if (left && run.left > right + 0.2 * std::max(run.font_size, 0.0)) break;
    std::string_view text = run.text;
    const std::size_t lead = left ? 0 : text.find_first_not_of(' ');
    if (lead == std::string_view::npos) continue;
    const std::size_t space = text.find(' ', lead);
    const double size = static_cast<double>(std::max<std::size_t>(text.size(), 1));
    const double start = run.left + run.width * static_cast<double>(lead) / size;
    if (!left) left = start;
    if (space != std::string_view::npos) {
      right = std::max(right, run.left + run.width * static_cast<double>(space) / size);
      break;
    }
    right = std::max(right, run.left + run.width);
  }
  return left ? right - *left : 0.0;
}

// Whether the line is one number: digits with the signs, separators,
// brackets and per cent sign figures carry, and nothing else.
bool IsNumberLine(const std::vector<TextRun>& runs, const CellLine& line) {
  bool digit = false;
  for (std::size_t i = line.first; i < line.end; ++i) {
    for (const char ch : runs[i].text) {
      if (ch >= '0' && ch <= '9') {
        digit = true;
      } else if (std::string_view(" ,.%+-()").find(ch) == std::string_view::npos) {
        return false;
      }
    }
  }
  return digit;
}

// Whether none of the cell's line breaks can be a wrap: every line is a
// number (a figure is not broken over lines), or the next line's first
// word, and a space before it, would have fitted on the line in the room
// the cell leaves.
bool BreaksAreNoWraps(const std::vector<TextRun>& runs, const std::vector<CellLine>& lines, double cell_left,
                      double cell_right) {
  if (std::all_of(lines.begin(), lines.end(), [&](const CellLine& line) { return IsNumberLine(runs, line); })) {
    return true;
  }
  for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
    const double room = (cell_right - cell_left) - (lines[k].right - lines[k].left);
    const double next = FirstWordWidth(runs, lines[k + 1]) + 0.3 * lines[k + 1].font_size;
    if (!(next < room)) return false;
  }
  return true;
}

// The cell's runs of lines first..last, in order.
std::vector<TextRun> TakeRuns(std::vector<TextRun>& runs, const CellLine& line) {
  return {std::make_move_iterator(runs.begin() + static_cast<std::ptrdiff_t>(line.first)),
          std::make_move_iterator(runs.begin() + static_cast<std::ptrdiff_t>(line.end))};
}

// The cut positions of row `r`, top to bottom, one fewer than its records;
// nothing when the row is not a stack of records.
std::optional<std::vector<double>> StackCuts(const LayoutTable& table, std::size_t r, double row_top,
                                             const std::vector<double>& column_edges,
                                             std::vector<std::vector<CellLine>>& cell_lines) {
  const std::size_t columns = table.column_widths.size();
  const double row_bottom = row_top + table.row_heights[r];
  std::optional<std::size_t> count;
  std::size_t filled = 0;
  std::size_t proven = 0;
  cell_lines.assign(columns, {});
  for (std::size_t c = 0; c < columns; ++c) {
    const LayoutTableCell& cell = table.cells[r * columns + c];
    if (cell.continues_vertical_merge || cell.row_span != 1) return std::nullopt;
    if (cell.covered_by_horizontal_merge || cell.runs.empty()) continue;
    if (std::all_of(cell.runs.begin(), cell.runs.end(), [](const TextRun& run) { return IsBlankTextRun(run); })) {
      return std::nullopt;
    }
    std::optional<std::vector<CellLine>> lines = LinesOfCell(cell.runs);
    if (!lines || lines->size() < 2 || (count && *count != lines->size())) return std::nullopt;
    count = lines->size();
    ++filled;
    const std::size_t last = std::min<std::size_t>(c + std::max<std::uint64_t>(cell.column_span, 1), columns);
    if (BreaksAreNoWraps(cell.runs, *lines, column_edges[c], column_edges[last])) ++proven;
    cell_lines[c] = std::move(*lines);
  }
  // Most of the filled cells must show records: a row of wrapped phrases
  // has a short one here and there.
  if (filled < 2 || 2 * proven <= filled) return std::nullopt;
  // Line k of every cell shares one baseline with line k of the first.
  const std::vector<CellLine>* reference = nullptr;
  for (const std::vector<CellLine>& lines : cell_lines) {
    if (lines.empty()) continue;
    if (reference == nullptr) {
      reference = &lines;
      continue;
    }
    for (std::size_t k = 0; k < lines.size(); ++k) {
      if (!BaselinesShareLine(lines[k].baseline, lines[k].font_size, (*reference)[k].baseline,
                              (*reference)[k].font_size)) {
        return std::nullopt;
      }
    }
  }
  // Each cut lies halfway between the lowest text of one record and the
  // highest of the next, below every baseline of the one and above every
  // baseline of the next.
  std::vector<double> cuts;
  for (std::size_t k = 0; k + 1 < *count; ++k) {
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
    double lowest_baseline = -std::numeric_limits<double>::infinity();
    double highest_next_baseline = std::numeric_limits<double>::infinity();
    for (const std::vector<CellLine>& lines : cell_lines) {
      if (lines.empty()) continue;
      low = std::max(low, lines[k].bottom);
      high = std::min(high, lines[k + 1].top);
      lowest_baseline = std::max(lowest_baseline, lines[k].baseline);
      highest_next_baseline = std::min(highest_next_baseline, lines[k + 1].baseline);
    }
    const double cut = (low + high) / 2.0;
    const double floor = cuts.empty() ? row_top : cuts.back();
    if (!(cut > lowest_baseline && cut < highest_next_baseline && cut > floor && cut < row_bottom)) {
      return std::nullopt;
    }
    cuts.push_back(cut);
  }
  return cuts;
}

}  // namespace

void SplitStackedRows(LayoutTable& table) {
  const std::size_t columns = table.column_widths.size();
  const std::size_t rows = table.row_heights.size();
  if (columns == 0 || table.cells.size() != columns * rows || table.expected_row_count != 0) return;
  if (!table.header_rows.empty() && table.header_rows.size() != rows) return;
  std::vector<double> column_edges{table.left};
  for (double width : table.column_widths) column_edges.push_back(column_edges.back() + width);

  // Every row is judged on the table as it came before any is cut.
  std::vector<std::optional<std::vector<double>>> cuts(rows);
  std::vector<std::vector<std::vector<CellLine>>> lines(rows);
  bool any = false;
  double row_top = table.top;
  for (std::size_t r = 0; r < rows; ++r) {
    cuts[r] = StackCuts(table, r, row_top, column_edges, lines[r]);
    any = any || cuts[r].has_value();
    row_top += table.row_heights[r];
  }
  if (!any) return;

  std::vector<double> heights;
  std::vector<bool> header_rows;
  std::vector<LayoutTableCell> cells;
  row_top = table.top;
  for (std::size_t r = 0; r < rows; ++r) {
    const double row_bottom = row_top + table.row_heights[r];
    const std::size_t records = cuts[r] ? cuts[r]->size() + 1 : 1;
    for (std::size_t k = 0; k < records; ++k) {
      if (!table.header_rows.empty()) header_rows.push_back(table.header_rows[r]);
      if (!cuts[r]) {
        heights.push_back(table.row_heights[r]);
        for (std::size_t c = 0; c < columns; ++c) cells.push_back(std::move(table.cells[r * columns + c]));
        continue;
      }
      const double top = k == 0 ? row_top : (*cuts[r])[k - 1];
      const double bottom = k + 1 == records ? row_bottom : (*cuts[r])[k];
      heights.push_back(bottom - top);
      for (std::size_t c = 0; c < columns; ++c) {
        LayoutTableCell& whole = table.cells[r * columns + c];
        LayoutTableCell part;
        part.has_shading = whole.has_shading;
        part.shading_rgb = whole.shading_rgb;
        part.left_border = whole.left_border;
        part.right_border = whole.right_border;
        if (k == 0) part.top_border = whole.top_border;
        if (k + 1 == records) part.bottom_border = whole.bottom_border;
        part.column_span = whole.column_span;
        part.covered_by_horizontal_merge = whole.covered_by_horizontal_merge;
        part.inset_left = whole.inset_left;
        part.inset_right = whole.inset_right;
        if (!lines[r][c].empty()) {
          const CellLine& line = lines[r][c][k];
          part.runs = TakeRuns(whole.runs, line);
          const double height = bottom - top;
          part.inset_top = std::clamp(line.top - top, 0.0, height);
          part.inset_bottom = std::clamp(bottom - line.bottom, 0.0, height / 2.0);
        }
        cells.push_back(std::move(part));
      }
    }
    row_top = row_bottom;
  }
  table.row_heights = std::move(heights);
  table.header_rows = std::move(header_rows);
  table.cells = std::move(cells);
}

}  // namespace nxpdf::layout
