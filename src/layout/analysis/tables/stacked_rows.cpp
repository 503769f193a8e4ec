#include "layout/analysis/tables/stacked_rows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "layout/analysis/text_lines.h"

namespace nxpdf::layout {

namespace {

// A gap between two runs of a line wider than this share of the size is a
// space between words.
constexpr double kWordGap = 0.2;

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
// space, in a run's text (its share of the run's width, by bytes) or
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
    if (left && run.left > right + kWordGap * std::max(run.font_size, 0.0)) break;
    std::string_view text = run.text;
    const std::size_t lead = left ? 0 : text.find_first_not_of(' ');
    if (lead == std::string_view::npos) continue;
    // East Asian text breaks after any character: its first word is its
    // first character (three bytes of UTF-8 from U+0800 on).
    const unsigned char first = static_cast<unsigned char>(text[lead]);
    const std::size_t space =
        !left && first >= 0xE0 && first < 0xF0 ? std::min(lead + 3, text.size()) : text.find(' ', lead);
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

// Whether the line reads as a sentence going on: words, the first of them
// beginning with a lower-case Latin letter. A lone word in lower case ("kg",
// "yes") is a value as much as any.
bool GoesOnInLowerCase(const std::vector<TextRun>& runs, const CellLine& line) {
  // Runs may hold a glyph each, the spaces between words left as gaps.
  std::string text;
  std::optional<double> right;
  for (std::size_t i = line.first; i < line.end; ++i) {
    const TextRun& run = runs[i];
    if (right && run.left > *right + kWordGap * std::max(run.font_size, 0.0)) text += ' ';
    text += run.text;
    right = std::max(right.value_or(run.left + run.width), run.left + run.width);
  }
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos || !(text[first] >= 'a' && text[first] <= 'z')) return false;
  const std::size_t gap = text.find(' ', first);
  return gap != std::string::npos && text.find_first_not_of(' ', gap) != std::string::npos;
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
    // A line that goes on in lower case continues a sentence, however
    // short the line before it was broken.
    if (GoesOnInLowerCase(runs, lines[k + 1])) return false;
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

// Where a cell of a stacked row goes: it holds one line per record, or one
// line on the line of record k, or one line beside all the records (a
// label set between them), which then spans them.
inline constexpr std::size_t kOneLinePerRecord = std::numeric_limits<std::size_t>::max();
inline constexpr std::size_t kSpansRecords = kOneLinePerRecord - 1;

// What the split knows of one row that it cuts.
struct StackedRow {
  std::vector<double> cuts;                    // top to bottom, one fewer than the records
  std::vector<std::vector<CellLine>> lines;    // per column; empty for an empty cell
  std::vector<std::size_t> places;             // per column: kOneLinePerRecord, kSpansRecords or a record
};

// Row `r` as a stack of records; nothing when it is not one.
std::optional<StackedRow> StackOfRow(const LayoutTable& table, std::size_t r, double row_top,
                                     const std::vector<double>& column_edges) {
  const std::size_t columns = table.column_widths.size();
  const double row_bottom = row_top + table.row_heights[r];
  StackedRow row;
  row.lines.assign(columns, {});
  row.places.assign(columns, kOneLinePerRecord);
  std::size_t count = 0;
  for (std::size_t c = 0; c < columns; ++c) {
    const LayoutTableCell& cell = table.cells[r * columns + c];
    if (cell.continues_vertical_merge || cell.row_span != 1) return std::nullopt;
    if (cell.covered_by_horizontal_merge || cell.runs.empty()) continue;
    if (std::all_of(cell.runs.begin(), cell.runs.end(), [](const TextRun& run) { return IsBlankTextRun(run); })) {
      return std::nullopt;
    }
    std::optional<std::vector<CellLine>> lines = LinesOfCell(cell.runs);
    if (!lines) return std::nullopt;
    if (lines->size() > 1) {
      if (count != 0 && count != lines->size()) return std::nullopt;
      count = lines->size();
    }
    row.lines[c] = std::move(*lines);
  }
  if (count < 2) return std::nullopt;
  // Two of the cells of a line per record at least must show records: a
  // row of wrapped phrases may have one short line here and there.
  std::size_t stacks = 0;
  std::size_t proven = 0;
  const std::vector<CellLine>* reference = nullptr;
  for (std::size_t c = 0; c < columns; ++c) {
    if (row.lines[c].size() != count) continue;
    ++stacks;
    const LayoutTableCell& cell = table.cells[r * columns + c];
    const std::size_t last = std::min<std::size_t>(c + std::max<std::uint64_t>(cell.column_span, 1), columns);
    if (BreaksAreNoWraps(cell.runs, row.lines[c], column_edges[c], column_edges[last])) ++proven;
    if (reference == nullptr) reference = &row.lines[c];
  }
  if (stacks < 2 || proven < 2) return std::nullopt;
  const auto same_line = [](const CellLine& a, const CellLine& b) {
    return BaselinesShareLine(a.baseline, a.font_size, b.baseline, b.font_size);
  };
  // Line k of every stack shares one baseline with line k of the first; a
  // one-line cell sits on the line of one record or beside them all.
  for (std::size_t c = 0; c < columns; ++c) {
    const std::vector<CellLine>& lines = row.lines[c];
    if (lines.empty()) continue;
    if (lines.size() == count) {
      for (std::size_t k = 0; k < count; ++k) {
        if (!same_line(lines[k], (*reference)[k])) return std::nullopt;
      }
      continue;
    }
    row.places[c] = kSpansRecords;
    for (std::size_t k = 0; k < count; ++k) {
      if (same_line(lines[0], (*reference)[k])) row.places[c] = k;
    }
  }
  // Each cut lies halfway between the lowest text of one record and the
  // highest of the next, below every baseline of the one and above every
  // baseline of the next.
  for (std::size_t k = 0; k + 1 < count; ++k) {
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
    double lowest_baseline = -std::numeric_limits<double>::infinity();
    double highest_next_baseline = std::numeric_limits<double>::infinity();
    for (std::size_t c = 0; c < columns; ++c) {
      const std::vector<CellLine>& lines = row.lines[c];
      if (lines.empty() || row.places[c] == kSpansRecords) continue;
      const bool stack = row.places[c] == kOneLinePerRecord;
      if (stack || row.places[c] == k) {
        const CellLine& line = stack ? lines[k] : lines[0];
        low = std::max(low, line.bottom);
        lowest_baseline = std::max(lowest_baseline, line.baseline);
      }
      if (stack || row.places[c] == k + 1) {
        const CellLine& line = stack ? lines[k + 1] : lines[0];
        high = std::min(high, line.top);
        highest_next_baseline = std::min(highest_next_baseline, line.baseline);
      }
    }
    const double cut = (low + high) / 2.0;
    const double floor = row.cuts.empty() ? row_top : row.cuts.back();
    if (!(cut > lowest_baseline && cut < highest_next_baseline && cut > floor && cut < row_bottom)) {
      return std::nullopt;
    }
    row.cuts.push_back(cut);
  }
  return row;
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
  std::vector<std::optional<StackedRow>> stacked(rows);
  bool any = false;
  double row_top = table.top;
  for (std::size_t r = 0; r < rows; ++r) {
    stacked[r] = StackOfRow(table, r, row_top, column_edges);
    any = any || stacked[r].has_value();
    row_top += table.row_heights[r];
  }
  if (!any) return;

  std::vector<double> heights;
  std::vector<bool> header_rows;
  std::vector<LayoutTableCell> cells;
  row_top = table.top;
  for (std::size_t r = 0; r < rows; ++r) {
    const double row_bottom = row_top + table.row_heights[r];
    if (!stacked[r]) {
      if (!table.header_rows.empty()) header_rows.push_back(table.header_rows[r]);
      heights.push_back(table.row_heights[r]);
      for (std::size_t c = 0; c < columns; ++c) cells.push_back(std::move(table.cells[r * columns + c]));
      row_top = row_bottom;
      continue;
    }
    const StackedRow& row = *stacked[r];
    const std::size_t records = row.cuts.size() + 1;
    for (std::size_t k = 0; k < records; ++k) {
      if (!table.header_rows.empty()) header_rows.push_back(table.header_rows[r]);
      const double top = k == 0 ? row_top : row.cuts[k - 1];
      const double bottom = k + 1 == records ? row_bottom : row.cuts[k];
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
        const std::vector<CellLine>& lines = row.lines[c];
        if (row.places[c] == kSpansRecords) {
          // The label spans the records as one merged cell, as it stood.
          if (k == 0) {
            part.runs = std::move(whole.runs);
            part.row_span = records;
            part.inset_top = whole.inset_top;
            part.inset_bottom = whole.inset_bottom;
          } else {
            part.row_span = 0;
            part.continues_vertical_merge = true;
          }
        } else if (!lines.empty() && (row.places[c] == kOneLinePerRecord || row.places[c] == k)) {
          const CellLine& line = row.places[c] == kOneLinePerRecord ? lines[k] : lines[0];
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
