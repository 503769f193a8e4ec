/*
 * Starting from a line with at least two cells, grows a list of rows that keep the first row's
 * cell count and alignment. A line with as many cells is appended directly. A shorter one is
 * either folded into the row above or padded to the full column count, and both only when a full
 * row follows. Full rows are compared with the first row for columns but with the latest row for
 * distance and paint order, so columns can't drift down the page. The walk ends at the first line
 * that fits none of these cases.
 */
#include "layout/analysis/tables/aligned_rows.h"

#include <algorithm>
#include <cmath>

namespace nxpdf::layout {

namespace {

constexpr double kOverlapTolerance = 0.75;
// Tested before each step, not after it. The blank-cell step adds two rows, so a set of 255 can
// end at 257.
constexpr std::size_t kMaximumRows = 256;

// Negative when the two rows overlap vertically.
double Gap(const RowCandidate& earlier, const RowCandidate& later) { return later.top - earlier.bottom; }

double JointSize(const RowCandidate& a, const RowCandidate& b) { return std::max(a.max_font_size, b.max_font_size); }

// Wrapped text sits closer under its row than the next row does.
double ContinuationGap(const RowCandidate& a, const RowCandidate& b) { return std::max(0.7 * JointSize(a, b), 4.0); }

// Paint order counts only when both rows are `ordered`; otherwise the pair passes. The comparison
// is strict, so the two ranges may not touch or interleave.
bool PaintedInOrder(const RowCandidate& earlier, const RowCandidate& later) {
  return !(earlier.ordered && later.ordered) || earlier.max_paint_order < later.min_paint_order;
}

void MergeCell(CellCandidate& into, const CellCandidate& cell) {
  into.runs.insert(into.runs.end(), cell.runs.begin(), cell.runs.end());
  into.Include(cell);
}

bool HasCells(const AlignedLine& line, std::size_t count) { return line.row && line.row->cells.size() == count; }

}  // namespace

bool AreCellsAligned(const CellCandidate& a, const CellCandidate& b) {
  // At font size 12 the tolerance is 5.4; below about 6.7 the floor of 3 takes over.
  const double tolerance = std::max(0.45 * std::max(a.max_font_size, b.max_font_size), 3.0);
  const double centre_a = (a.left + a.right) / 2.0;
  const double centre_b = (b.left + b.right) / 2.0;
  return std::fabs(a.left - b.left) <= tolerance || std::fabs(centre_a - centre_b) <= tolerance ||
         std::fabs(a.right - b.right) <= tolerance;
}

bool AreRowsCompatible(const RowCandidate& first, const RowCandidate& previous, const RowCandidate& candidate) {
  if (candidate.cells.size() != first.cells.size()) return false;
  const double gap = Gap(previous, candidate);
  // The negated form also refuses a NaN gap. With size 12 the limit is 21.6; at size 10 or less it
  // is 18.
  if (!(gap >= -kOverlapTolerance && gap <= std::max(1.8 * JointSize(previous, candidate), 18.0))) return false;
  if (!PaintedInOrder(previous, candidate)) return false;
  for (std::size_t i = 0; i < first.cells.size(); ++i) {
    if (!AreCellsAligned(first.cells[i], candidate.cells[i])) return false;
  }
  return true;
}

std::optional<std::vector<std::uint64_t>> MapCellsToColumns(const RowCandidate& reference, const RowCandidate& line) {
  if (line.cells.empty() || line.cells.size() >= reference.cells.size()) return std::nullopt;
  std::vector<std::uint64_t> columns;
  columns.reserve(line.cells.size());
  std::size_t cursor = 0;
  for (const CellCandidate& cell : line.cells) {
    std::optional<std::size_t> found;
    // The scan goes on after a match, because only a full pass can show that a second column fits
    // too. Columns before `cursor` are already taken: cells that fit columns 0 and 2 give {0, 2},
    // the second search starting at 1.
    for (std::size_t column = cursor; column < reference.cells.size(); ++column) {
      if (!AreCellsAligned(reference.cells[column], cell)) continue;
      if (found) return std::nullopt;  // ambiguous between two columns
      found = column;
    }
    if (!found) return std::nullopt;
    columns.push_back(*found);
    cursor = *found + 1;
  }
  return columns;
}

bool AbsorbContinuationLine(RowCandidate& row, const RowCandidate& line) {
  const double gap = Gap(row, line);
  if (!(gap >= -kOverlapTolerance && gap <= ContinuationGap(row, line))) return false;
  if (!PaintedInOrder(row, line)) return false;
  // The whole mapping is known before the first cell is merged, so a refusal can't leave the row
  // half changed.
  const std::optional<std::vector<std::uint64_t>> columns = MapCellsToColumns(row, line);
  if (!columns) return false;
  for (std::size_t i = 0; i < line.cells.size(); ++i) MergeCell(row.cells[(*columns)[i]], line.cells[i]);
  row.Include(line);
  // One unordered line makes the whole row unordered, which switches off the paint order test for
  // what follows it.
  row.ordered = row.ordered && line.ordered;
  return true;
}

std::optional<RowCandidate> ExpandPartialRow(const RowCandidate& first, const RowCandidate& line,
                                             const RowCandidate& previous) {
  // At least half the columns must be filled: of five columns, three cells are enough and two are
  // not.
  if (line.cells.size() < 2 || 2 * line.cells.size() < first.cells.size()) return std::nullopt;
  // The counterpart of the limit in AbsorbContinuationLine. At size 10 a gap of 6 is within the
  // wrapped-text limit of 7, while a gap of 9 can open a new row.
  if (!(Gap(previous, line) > ContinuationGap(previous, line))) return std::nullopt;
  const std::optional<std::vector<std::uint64_t>> columns = MapCellsToColumns(first, line);
  if (!columns) return std::nullopt;
  RowCandidate expanded;
  expanded.cells.resize(first.cells.size());
  for (std::size_t column = 0; column < first.cells.size(); ++column) {
    CellCandidate& cell = expanded.cells[column];
    // Blank cells borrow the first row's edges, so they pass the later alignment tests against
    // that row.
    cell.left = first.cells[column].left;
    cell.right = first.cells[column].right;
    cell.top = line.top;
    cell.bottom = line.bottom;
    cell.max_font_size = line.max_font_size;
  }
  for (std::size_t i = 0; i < line.cells.size(); ++i) expanded.cells[(*columns)[i]] = line.cells[i];
  // Assigns only the base part, so the cells filled above stay. The side edges have to be set
  // after it.
  static_cast<CandidateExtent&>(expanded) = line;  // size and paint orders are the line's
  expanded.left = first.left;
  expanded.right = first.right;
  expanded.ordered = line.ordered;
  return expanded;
}

AlignedRowSet CollectAlignedRows(const std::vector<AlignedLine>& lines, std::uint64_t start) {
  AlignedRowSet set;
  if (start >= lines.size() || !lines[start].row || lines[start].row->cells.size() < 2) return set;
  set.rows.push_back(*lines[start].row);
  set.row_ends.push_back(start + 1);
  const std::size_t columns = set.rows.front().cells.size();
  std::size_t next = start + 1;
  while (next < lines.size() && set.rows.size() < kMaximumRows && lines[next].row) {
    const RowCandidate& line = *lines[next].row;
    // Fetched anew on each pass, since appending to set.rows may reallocate it; no branch uses it
    // after a push.
    const RowCandidate& first = set.rows.front();
    const std::size_t count = line.cells.size();
    if (count == columns) {
      if (!AreRowsCompatible(first, set.rows.back(), line)) break;
      set.rows.push_back(line);
      set.row_ends.push_back(next + 1);
      ++next;
      continue;
    }
    if (count > columns) break;

    // A shorter line: wrapped text of the row above, when a full row follows.
    RowCandidate working = set.rows.back();
    std::size_t i = next;
    // Lines are absorbed into a copy, so the collected row stays as it was if no full row follows.
    while (i < lines.size() && lines[i].row && lines[i].row->cells.size() < columns &&
           AbsorbContinuationLine(working, *lines[i].row)) {
      ++i;
    }
    if (i > next && i < lines.size() && HasCells(lines[i], columns) &&
        AreRowsCompatible(first, working, *lines[i].row)) {
      set.rows.back() = std::move(working);
      set.row_ends.back() = i;
      set.rows.push_back(*lines[i].row);
      set.row_ends.push_back(i + 1);
      next = i + 1;
      continue;
    }

    // Otherwise a row with blank cells, again only before a full row.
    std::optional<RowCandidate> expanded = ExpandPartialRow(first, line, set.rows.back());
    // The padded row must fit below the last row, and the following full row must fit below the
    // padded one, before either is added.
    if (expanded && next + 1 < lines.size() && HasCells(lines[next + 1], columns) &&
        AreRowsCompatible(first, set.rows.back(), *expanded) &&
        AreRowsCompatible(first, *expanded, *lines[next + 1].row)) {
      set.rows.push_back(std::move(*expanded));
      set.row_ends.push_back(next + 1);
      set.rows.push_back(*lines[next + 1].row);
      set.row_ends.push_back(next + 2);
      next += 2;
      continue;
    }
    break;
  }
  return set;
}

}  // namespace nxpdf::layout
