/*
 * Finds groups of text runs that line up as table rows, turns each accepted group into a
 * LayoutTable and takes its runs out of the page's text. For each start line
 * RecognizeAlignedTables collects rows and tries the longest prefix first. The screen rejects
 * prefixes cheaply from running measures, BuildAlignedTable measures the survivors in full, and
 * the area index looks for foreign objects inside the table. `used` carries the runs of accepted
 * tables from one candidate to the next, while `claimed` holds those of the candidate in hand. The
 * screen and the builder apply the same thresholds, so a change to one needs the same change in
 * the other.
 */
#include "layout/analysis/tables/aligned_tables.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "layout/analysis/erase_positions.h"
#include "layout/analysis/stable_sort.h"
#include "layout/analysis/tables/aligned_evidence.h"
#include "layout/analysis/tables/aligned_rows.h"

namespace nxpdf::layout {

namespace {

constexpr double kReach = 0.75;  // how far an object may touch the table area
constexpr std::size_t kMinimumRuns = 6;
constexpr std::size_t kMaximumRuns = 4096;
constexpr std::size_t kMinimumRows = 3;
// A collected set can hold 257 rows; that prefix is refused and the one of 256 is tried next.
constexpr std::size_t kMaximumRows = 256;
constexpr double kMinimumWidth = 48.0;
constexpr double kMinimumHeight = 24.0;
constexpr double kMinimumExtent = 4.0;  // of one column or row

// The box (x, y, w, h) reaches more than 0.75 pt into the rectangle on both
// axes.
bool ReachesInto(double x, double y, double w, double h, const Box& r) {
  // With the rectangle's left edge at 100, a box ending at 100.5 does not count (99.75) and one
  // ending at 101 does (100.25). A NaN coordinate makes the result false.
  return x + w - kReach > r.left && r.right > x + kReach && y + h - kReach > r.top && r.bottom > y + kReach;
}

// One object's vertical span; `item` is its index in the page's own vector, which survives the
// sorting by top.
struct Extent {
  double top = 0.0;
  double bottom = 0.0;  // top + height, computed as the area test does
  std::uint64_t item = 0;
};

// Bottoms are kept as top + height exactly as ReachesInto adds them, so
// "top < rectangle bottom and bottom > rectangle top" never misses an object
// that the exact test would find.
AlignedAreaIndex::Layer BuildLayer(std::vector<Extent> extents) {
  // NaN would break the ordering that the sort and the binary search rely on. Dropping such
  // objects loses nothing, because ReachesInto is false for them anyway.
  std::erase_if(extents, [](const Extent& e) { return std::isnan(e.top) || std::isnan(e.bottom); });
  StableSort(extents, [](const Extent& a, const Extent& b) { return a.top < b.top; });
  AlignedAreaIndex::Layer layer;
  // The leaf count is rounded up to a power of two, with the root at node 1 and the children of n
  // at 2n and 2n + 1. Three extents give four leaves at nodes 4 to 7; the spare one keeps minus
  // infinity and is never visited. An empty layer still gets one such leaf.
  layer.leaves = 1;
  while (layer.leaves < extents.size()) layer.leaves *= 2;
  layer.bottoms.assign(2 * layer.leaves, -std::numeric_limits<double>::infinity());
  layer.tops.reserve(extents.size());
  layer.items.reserve(extents.size());
  for (std::size_t i = 0; i < extents.size(); ++i) {
    layer.tops.push_back(extents[i].top);
    layer.items.push_back(extents[i].item);
    layer.bottoms[layer.leaves + i] = extents[i].bottom;
  }
  // Runs from the last inner node up to the root, so both children are final before their parent
  // reads them.
  for (std::size_t node = layer.leaves - 1; node >= 1; --node) {
    layer.bottoms[node] = std::max(layer.bottoms[2 * node], layer.bottoms[2 * node + 1]);
  }
  return layer;
}

double Clamp(double v, double lo, double hi) {
  if (v > hi) return hi;
  if (v < lo) return lo;
  return v;
}

// Two cells in a row reading n, n + 1, n + 2 ... down the first column of a
// two-column candidate are a numbered list, not a table.
bool IsNumberedList(const Page& page, std::span<const RowCandidate> rows, bool header) {
  const std::size_t start = header ? 1 : 0;
  // Without a header three rows are enough to be judged a list, with one it takes four. The first
  // number may be any value.
  if (rows.front().cells.size() != 2 || rows.size() < start + 3) return false;
  std::optional<std::uint64_t> previous;
  for (std::size_t r = start; r < rows.size(); ++r) {
    const std::optional<std::uint64_t> number = ParseListNumber(JoinCellText(page, rows[r].cells[0]));
    if (!number) return false;
    // The test for the maximum comes first, because adding 1 to it would wrap to 0 and let a 0
    // pass as its successor.
    if (previous && (*previous == std::numeric_limits<std::uint64_t>::max() || *number != *previous + 1)) return false;
    previous = number;
  }
  return true;
}

}  // namespace

AlignedAreaIndex::AlignedAreaIndex(const Page& page, std::uint64_t budget) : page_(page), budget_(budget) {
  std::vector<Extent> extents;
  extents.reserve(page.text_runs.size());
  for (std::size_t i = 0; i < page.text_runs.size(); ++i) {
    const TextRun& run = page.text_runs[i];
    extents.push_back({run.top, run.top + run.height, i});
  }
  runs_ = BuildLayer(std::move(extents));
  // The vector was moved from; clear() gives it a known state before it is filled again.
  extents.clear();
  for (std::size_t i = 0; i < page.shapes.size(); ++i) {
    const Shape& shape = page.shapes[i];
    // Hairlines drawn as paths have no area; excluded shapes are out of
    // every table analysis.
    if (!(shape.width > 0.0 && shape.height > 0.0) || shape.analysis_excluded) continue;
    extents.push_back({shape.top, shape.top + shape.height, i});
  }
  shapes_ = BuildLayer(std::move(extents));
  extents.clear();
  for (std::size_t i = 0; i < page.images.size(); ++i) {
    const Image& image = page.images[i];
    extents.push_back({image.top, image.top + image.height, i});
  }
  images_ = BuildLayer(std::move(extents));
  extents.clear();
  for (std::size_t i = 0; i < page.link_regions.size(); ++i) {
    const LinkRegion& link = page.link_regions[i];
    extents.push_back({link.top(), link.top() + link.height(), i});
  }
  links_ = BuildLayer(std::move(extents));
}

// The count runs over all area tests made with this index. With a budget of 2, two objects are
// examined and the third request sets the flag, which is never reset; using up the budget exactly
// does not set it.
bool AlignedAreaIndex::Spend() {
  if (examined_ >= budget_) {
    exhausted_ = true;
    return false;
  }
  ++examined_;
  return true;
}

// Visits the objects whose top lies above the rectangle's bottom and whose
// bottom lies below its top; true when `examine` finds a conflict or the
// budget runs out.
template <typename Examine>
bool AlignedAreaIndex::Visit(const Layer& layer, const Box& rectangle, Examine examine) {
  // Counts the objects whose top is above the rectangle's bottom. Since the leaves follow the same
  // order, only leaves 0 to end - 1 can matter.
  const std::size_t end =
      static_cast<std::size_t>(std::lower_bound(layer.tops.begin(), layer.tops.end(), rectangle.bottom) -
                               layer.tops.begin());
  if (end == 0) return false;
  struct Node {
    std::size_t node, lo, hi;
  };
  std::vector<Node> stack{{1, 0, layer.leaves}};
  while (!stack.empty()) {
    const Node at = stack.back();
    stack.pop_back();
    // Drops a whole subtree when it starts at or after `end`, or when even its lowest-reaching
    // object stops at or above the rectangle's top.
    if (at.lo >= end || !(layer.bottoms[at.node] > rectangle.top)) continue;
    if (at.hi - at.lo == 1) {
      // Running out of budget is reported like a conflict, so a candidate that could not be
      // checked completely is refused.
      if (!Spend() || examine(layer.items[at.lo])) return true;
      continue;
    }
    const std::size_t middle = at.lo + (at.hi - at.lo) / 2;
    // The right half is pushed first so that the left is popped first, and objects are examined in
    // order of their tops.
    stack.push_back({2 * at.node + 1, middle, at.hi});
    stack.push_back({2 * at.node, at.lo, middle});
  }
  return false;
}

bool AlignedAreaIndex::HasConflict(const Box& rectangle, const std::vector<bool>& claimed) {
  if (exhausted_) return true;
  const Page& page = page_;
  // The index narrows by height only; ReachesInto then settles both axes. Claimed runs are passed
  // over here, but each has already cost one unit of budget.
  if (Visit(runs_, rectangle, [&](std::uint64_t i) {
        const TextRun& run = page.text_runs[i];
        return !claimed[i] && ReachesInto(run.left, run.top, run.width, run.height, rectangle);
      })) {
    return true;
  }
  if (Visit(shapes_, rectangle, [&](std::uint64_t i) {
        const Shape& shape = page.shapes[i];
        return ReachesInto(shape.left, shape.top, shape.width, shape.height, rectangle);
      })) {
    return true;
  }
  if (Visit(images_, rectangle, [&](std::uint64_t i) {
        const Image& image = page.images[i];
        return ReachesInto(image.left, image.top, image.width, image.height, rectangle);
      })) {
    return true;
  }
  if (Visit(links_, rectangle, [&](std::uint64_t i) {
        const LinkRegion& link = page.link_regions[i];
        return ReachesInto(link.left(), link.top(), link.width(), link.height(), rectangle);
      })) {
    return true;
  }
  // Tables are few and grow while the stage runs; they are not indexed.
  for (const LayoutTable& table : page.tables) {
    // Reads the page's current list, so tables accepted earlier in the same pass block later ones.
    if (!Spend() || ReachesInto(table.left, table.top, table.width, table.height, rectangle)) return true;
  }
  return false;
}

AlignedCandidateScreen::AlignedCandidateScreen(const Page& page, std::span<const RowCandidate> rows,
                                               const std::vector<bool>& used)
    : page_(page), rows_(rows) {
  const std::size_t count = rows.size();
  // A value of `count` stands for "no such row", which lets MayPass compare without a special
  // case.
  first_used_row_ = count;
  first_low_row_ = count;
  // For an empty set MayPass refuses every count before it reads any of the arrays.
  if (count == 0) return;
  columns_ = rows.front().cells.size();
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  row_size_.assign(count, 0.0);
  cell_size_.assign(count, 0.0);
  gap_min_.assign(count, kInfinity);
  gap_max_.assign(count, -kInfinity);
  column_left_.assign(count * columns_, kInfinity);
  column_right_.assign(count * columns_, -kInfinity);
  header_.assign(count, HeaderEvidence{});
  numeric_.assign(count * columns_, 0);
  longest_.assign(count, 0);
  total_.assign(count, 0);
  std::vector<std::optional<std::uint64_t>> numbers(count);

  double row_size = 0.0, cell_size = 0.0, gap_min = kInfinity, gap_max = -kInfinity;
  std::size_t longest = 0, total = 0;
  HeaderEvidence header;
  std::vector<double> left(columns_, kInfinity), right(columns_, -kInfinity);
  std::vector<std::size_t> numeric(columns_, 0);
  std::string text;  // each cell's text in turn, in one buffer
  // One pass keeps running measures and stores a snapshot after each row, so entry k describes
  // rows 0 to k. Left edges of 50, 48 and 51 in one column are stored as 50, 48 and 48.
  for (std::size_t r = 0; r < count; ++r) {
    const RowCandidate& row = rows[r];
    row_size = std::max(row_size, row.max_font_size);
    if (r > 0) {
      const double gap = row.top - rows[r - 1].bottom;
      gap_min = std::min(gap_min, gap);
      gap_max = std::max(gap_max, gap);
    }
    for (std::size_t c = 0; c < columns_; ++c) {
      const CellCandidate& cell = row.cells[c];
      left[c] = std::min(left[c], cell.left);
      right[c] = std::max(right[c], cell.right);
      cell_size = std::max(cell_size, cell.max_font_size);
      for (std::uint64_t index : cell.runs) {
        if (used[index]) first_used_row_ = std::min(first_used_row_, r);
        header.Count(page.text_runs[index], r == 0);
      }
      JoinCellText(page, cell, text);
      numeric[c] += IsNumericCellText(text) ? 1 : 0;
      longest = std::max(longest, text.size());
      total += text.size();
      if (c == 0) numbers[r] = ParseListNumber(text);
      column_left_[r * columns_ + c] = left[c];
      column_right_[r * columns_ + c] = right[c];
      numeric_[r * columns_ + c] = numeric[c];
    }
    row_size_[r] = row_size;
    cell_size_[r] = cell_size;
    gap_min_[r] = gap_min;
    gap_max_[r] = gap_max;
    header_[r] = header;
    longest_[r] = longest;
    total_[r] = total;
    // Rows strictly inside a candidate span fixed midlines.
    if (r >= 1 && r + 1 < count && first_low_row_ == count) {
      // An inner row's band runs between the midlines of the gaps around it, so it is the same in
      // every prefix that has a row below it. The outer rows depend on margins and on the prefix
      // length, and MayPass measures them itself.
      const double top = (rows[r - 1].bottom + row.top) / 2.0;
      const double bottom = (row.bottom + rows[r + 1].top) / 2.0;
      if (!(bottom - top >= kMinimumExtent)) first_low_row_ = r;
    }
  }
  // Counts from row 0 and from row 1, because whether row 0 is a header is known only for each
  // prefix. If row 0 has no number and the next rows read 1, 2, 3, 5, the result is {0, 3}.
  for (std::size_t start = 0; start < 2 && start < count; ++start) {
    std::optional<std::uint64_t> previous;
    for (std::size_t r = start; r < count; ++r) {
      if (!numbers[r]) break;
      if (previous && (*previous == std::numeric_limits<std::uint64_t>::max() || *numbers[r] != *previous + 1)) break;
      previous = numbers[r];
      ++sequence_[start];
    }
  }
}

bool AlignedCandidateScreen::MayPass(std::size_t count) const {
  if (count < kMinimumRows || count > kMaximumRows || count > rows_.size()) return false;
  // Index of the prefix's last row, at which the prefix arrays are read.
  const std::size_t k = count - 1;
  // Widest and narrowest gap may differ by 0.4 of the largest row size, at least 3. At size 10 the
  // limit is 4: gaps from 6 to 9 pass, gaps from 5 to 10 do not.
  if (!(gap_max_[k] - gap_min_[k] <= std::max(0.4 * row_size_[k], 3.0))) return false;
  if (first_used_row_ < count) return false;

  const double size = cell_size_[k];
  const double* left = &column_left_[k * columns_];
  const double* right = &column_right_[k * columns_];
  const double gutter = std::max(0.6 * size, 6.0);
  // Uses the column edges over the whole prefix, so a single wide cell can close a gutter. At size
  // 12 it must be 7.2 wide, at size 10 or less 6.
  for (std::size_t c = 1; c < columns_; ++c) {
    if (!(left[c] - right[c - 1] >= gutter)) return false;
  }

  const bool header = header_[k].IsHeader();
  const std::size_t start = header ? 1 : 0;
  bool numeric = false;
  if (count >= start + 2) {
    const std::size_t body = count - start;
    for (std::size_t c = 0; c < columns_ && !numeric; ++c) {
      // Takes row 0 out of the count when it is a header; the difference can't go below zero
      // because the prefix includes that row. Three quarters of the body must be numeric: of five
      // body rows, four are enough (16 >= 15) and three are not.
      const std::size_t g = numeric_[k * columns_ + c] - (header ? numeric_[c] : 0);
      numeric = g >= 2 && 4 * g >= 3 * body;
    }
  }
  // The last term limits the mean text length to 48 bytes per cell without dividing: four rows of
  // three columns may hold 576 bytes in all.
  const bool short_grid = count >= 4 && columns_ >= 3 && longest_[k] <= 96 && 48 * count * columns_ >= total_[k];
  if (!header && !numeric && !short_grid) return false;
  // True when the numbered sequence covers the whole body. Five rows without a header are refused
  // if all five are in sequence, but not if the sequence breaks after four.
  if (columns_ == 2 && count >= start + 3 && count - start <= sequence_[start]) return false;

  // These are the grid lines BuildAlignedTable would draw. The margin is 3 at size 10, and it
  // stays at 2 for small text and 4 for large.
  const double margin = Clamp(0.3 * size, 2.0, 4.0);
  const double x_first = std::max(left[0] - margin, 0.0);
  const double x_last = std::min(right[columns_ - 1] + margin, page_.width);
  const double y_first = std::max(rows_.front().top - margin, 0.0);
  const double y_last = std::min(rows_[k].bottom + margin, page_.height);
  if (!(x_last - x_first >= kMinimumWidth) || !(y_last - y_first >= kMinimumHeight)) return false;
  double x = x_first;
  // Steps from one column line to the next with `x` as the left side, so no array of lines is
  // needed.
  for (std::size_t c = 1; c <= columns_; ++c) {
    const double next = c == columns_ ? x_last : (right[c - 1] + left[c]) / 2.0;
    if (!(next - x >= kMinimumExtent)) return false;
    x = next;
  }
  // The first and last rows are bounded by a margin on one side, which is why first_low_row_ can't
  // answer for them.
  const double first_midline = (rows_[0].bottom + rows_[1].top) / 2.0;
  const double last_midline = (rows_[k - 1].bottom + rows_[k].top) / 2.0;
  if (!(first_midline - y_first >= kMinimumExtent) || !(y_last - last_midline >= kMinimumExtent)) return false;
  // Rows 1 to k - 1 are the inner ones. A low row at k or later doesn't matter, as row k is the
  // last of this prefix.
  return first_low_row_ >= k;
}

bool HasTableAreaConflict(const Page& page, const Box& rectangle, const std::vector<bool>& claimed) {
  // The budget is the largest possible number, but the whole index is built for this one question.
  // Repeated tests on a page should share one index.
  AlignedAreaIndex area(page, std::numeric_limits<std::uint64_t>::max());
  return area.HasConflict(rectangle, claimed);
}

std::optional<LayoutTable> BuildAlignedTable(const Page& page, std::span<const RowCandidate> rows,
                                             const std::vector<bool>& used, std::vector<bool>& claimed) {
  AlignedAreaIndex area(page, std::numeric_limits<std::uint64_t>::max());
  return BuildAlignedTable(page, rows, used, claimed, area);
}

std::optional<LayoutTable> BuildAlignedTable(const Page& page, std::span<const RowCandidate> rows,
                                             const std::vector<bool>& used, std::vector<bool>& claimed,
                                             AlignedAreaIndex& area) {
  if (rows.size() < kMinimumRows || rows.size() > kMaximumRows || !HasRegularRowSpacing(rows)) return std::nullopt;

  const std::size_t columns = rows.front().cells.size();
  std::vector<double> column_left(columns, std::numeric_limits<double>::infinity());
  std::vector<double> column_right(columns, -std::numeric_limits<double>::infinity());
  double size = 0.0;
  for (const RowCandidate& row : rows) {
    for (std::size_t c = 0; c < columns; ++c) {
      const CellCandidate& cell = row.cells[c];
      column_left[c] = std::min(column_left[c], cell.left);
      column_right[c] = std::max(column_right[c], cell.right);
      size = std::max(size, cell.max_font_size);
      for (std::uint64_t index : cell.runs) {
        if (used[index]) return std::nullopt;
        // The area test skips claimed runs; without these marks the table's own text would count
        // as a conflict.
        claimed[index] = true;
      }
    }
  }

  // The gutter over all rows, not per line: one wide cell can close it.
  const double gutter = std::max(0.6 * size, 6.0);
  for (std::size_t c = 1; c < columns; ++c) {
    if (!(column_left[c] - column_right[c - 1] >= gutter)) return std::nullopt;
  }

  // Comes first because the numeric column test, the list test and the column alignment all depend
  // on whether row 0 is a header.
  const bool header = DetectHeaderRow(page, rows);
  if (!header && !HasNumericColumn(page, rows, header) && !IsShortTextGrid(page, rows)) return std::nullopt;
  if (IsNumberedList(page, rows, header)) return std::nullopt;

  std::vector<std::int32_t> alignment(columns);
  for (std::size_t c = 0; c < columns; ++c) alignment[c] = DetectColumnAlignment(rows, c, header);

  // Grid lines run through the middle of the white gaps; the outer lines
  // leave a small margin around the text, inside the page.
  const double margin = Clamp(0.3 * size, 2.0, 4.0);
  std::vector<double> x(columns + 1);
  x.front() = std::max(column_left.front() - margin, 0.0);
  // With one column ending at 90 and the next starting at 110, the line between them is at 100.
  for (std::size_t c = 1; c < columns; ++c) x[c] = (column_right[c - 1] + column_left[c]) / 2.0;
  x.back() = std::min(column_right.back() + margin, page.width);
  std::vector<double> y(rows.size() + 1);
  y.front() = std::max(rows.front().top - margin, 0.0);
  for (std::size_t r = 1; r < rows.size(); ++r) y[r] = (rows[r - 1].bottom + rows[r].top) / 2.0;
  y.back() = std::min(rows.back().bottom + margin, page.height);

  if (!(x.back() - x.front() >= kMinimumWidth) || !(y.back() - y.front() >= kMinimumHeight)) return std::nullopt;
  for (std::size_t c = 0; c < columns; ++c) {
    if (!(x[c + 1] - x[c] >= kMinimumExtent)) return std::nullopt;
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (!(y[r + 1] - y[r] >= kMinimumExtent)) return std::nullopt;
  }

  // Comes after all the measuring tests, as it is the only one that spends the shared budget.
  if (area.HasConflict(Box{x.front(), y.front(), x.back(), y.back()}, claimed)) return std::nullopt;

  LayoutTable table;
  table.left = x.front();
  table.top = y.front();
  table.width = x.back() - x.front();
  table.height = y.back() - y.front();
  table.header_rows.assign(rows.size(), false);
  if (header) table.header_rows[0] = true;
  ResizeLayoutTableCells(table.cells, rows.size() * columns);
  for (std::size_t c = 0; c < columns; ++c) table.column_widths.push_back(x[c + 1] - x[c]);
  for (std::size_t r = 0; r < rows.size(); ++r) table.row_heights.push_back(y[r + 1] - y[r]);

  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      LayoutTableCell& cell = table.cells[r * columns + c];
      double left = std::numeric_limits<double>::infinity(), top = left;
      double right = -std::numeric_limits<double>::infinity(), bottom = right;
      cell.runs.reserve(rows[r].cells[c].runs.size());
      for (std::uint64_t index : rows[r].cells[c].runs) {
        const TextRun& source = page.text_runs[index];
        // A copy, because the page keeps its runs in place until all candidates have been tried.
        TextRun& run = cell.runs.emplace_back(source);
        // Runs in a header row keep the alignment they came with.
        if (!(header && r == 0)) run.alignment = alignment[c];
        table.max_paint_order = std::max(table.max_paint_order, source.paint_order);
        left = std::min(left, source.left);
        top = std::min(top, source.top);
        right = std::max(right, source.left + source.width);
        bottom = std::max(bottom, source.top + source.height);
      }
      // Blank cells of a widened row have no runs. Their bounds are still infinite, so no insets
      // are worked out from them.
      if (cell.runs.empty()) continue;
      const double width = x[c + 1] - x[c];
      const double height = y[r + 1] - y[r];
      // Clamped because text can cross a grid line: a run starting at -3 in a column whose line
      // was held at the page edge 0 gives an inset of 0.
      cell.inset_left = Clamp(left - x[c], 0.0, width);
      cell.inset_top = Clamp(top - y[r], 0.0, height);
      cell.inset_right = Clamp(x[c + 1] - right, 0.0, width);
      // Room below the text is kept to half the row: the rest is line gap.
      cell.inset_bottom = Clamp(y[r + 1] - bottom, 0.0, height / 2.0);
    }
  }
  return table;
}

Page RecognizeAlignedTables(Page page) { return RecognizeAlignedTables(std::move(page), kAlignedAreaBudget); }

Page RecognizeAlignedTables(Page page, std::uint64_t area_budget) {
  const std::size_t count = page.text_runs.size();
  // Six runs are three rows of two cells with one run each. Pages outside the limits are returned
  // unchanged.
  if (count < kMinimumRuns || count > kMaximumRuns) return page;

  // Cells refer to runs by index, as do `used` and `claimed`, so no run may be erased or moved
  // until the search is over.
  const std::vector<AlignedLine> lines = BuildAlignedLines(page);
  std::vector<bool> used(count, false);
  std::vector<bool> claimed(count, false);
  bool accepted = false;
  {
    // Built when the first candidate passes the screen: most pages have
    // none, and the index reads nothing that the candidates change.
    std::optional<AlignedAreaIndex> area;
    // False while the index has not been built yet.
    const auto exhausted = [&area] { return area && area->Exhausted(); };
    std::size_t a = 0;
    while (a < lines.size() && !exhausted()) {
      std::size_t next = a + 1;
      if (lines[a].row && lines[a].row->cells.size() >= 2) {
        const AlignedRowSet set = CollectAlignedRows(lines, a);
        const AlignedCandidateScreen screen(page, set.rows, used);
        // Longest prefix first, so the first one accepted is the largest possible. The count is
        // unsigned, but the lower limit of 3 ends the loop long before zero.
        for (std::size_t rows = set.rows.size(); rows >= kMinimumRows && !exhausted(); --rows) {
          if (!screen.MayPass(rows)) continue;
          if (!area) area.emplace(page, area_budget);
          // A refused attempt leaves its marks behind, and they would hide those runs from the
          // next area test.
          claimed.assign(count, false);
          std::optional<LayoutTable> table =
              BuildAlignedTable(page, std::span(set.rows).first(rows), used, claimed, *area);
          if (!table) continue;
          // Runs become used only once the table is accepted; a refused candidate's runs stay free
          // for other start lines.
          for (std::size_t i = 0; i < count; ++i) {
            if (claimed[i]) used[i] = true;
          }
          // Later candidates must keep clear of this table as of the earlier
          // stages' ones.
          AppendLayoutTable(page.tables, std::move(*table));
          accepted = true;
          // Continues after the last line of the accepted prefix, including wrapped lines. If four
          // of six collected rows are accepted, the lines of the other two can still start a
          // table. Without an accepted table the scan moves on by one line.
          next = set.row_ends[rows - 1];
          break;
        }
      }
      a = next;
    }
  }
  if (!accepted) return page;

  // Erased in one go at the end, while the positions in `used` still match the original vector.
  ErasePositions(page.text_runs, [&](std::size_t i) { return used[i]; });
  // Puts the new tables among those already on the page, top to bottom and then left to right.
  StableSort(page.tables, [](const LayoutTable& a, const LayoutTable& b) {
    if (a.top != b.top) return a.top < b.top;
    return a.left < b.left;
  });
  return page;
}

}  // namespace nxpdf::layout
