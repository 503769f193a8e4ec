#include "layout/analysis/tables/aligned_lines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "layout/analysis/stable_sort.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::layout {

namespace {

constexpr double kEdgeTolerance = 0.75;     // page edges, overlaps, rotation
constexpr double kCellGapFactor = 1.25;     // gap in font sizes that opens a cell
constexpr double kMinimumCellGap = 12.0;
constexpr std::uint64_t kMaximumCells = 12;

// Decorated text boxes, annotation text, tagged text, rotated or invisible
// runs and runs off the page never belong to a borderless table.
bool IsAlignableRun(const Page& page, const TextRun& run) {
  if (run.text.empty() || !run.semantic_path.empty()) return false;
  if (run.is_annotation_text || run.glyph_exact || run.container_wrap || run.container_fill.present ||
      run.container_border.present) {
    return false;
  }
  for (double v : {run.left, run.top, run.width, run.height, run.font_size, run.fill_alpha}) {
    if (!std::isfinite(v)) return false;
  }
  if (!(run.width > 0.0 && run.height > 0.0 && run.font_size > 0.0 && run.fill_alpha > 0.0)) return false;
  if (!(std::fabs(run.rotation) <= kEdgeTolerance)) return false;
  return run.left >= -kEdgeTolerance && run.top >= -kEdgeTolerance &&
         run.left + run.width <= page.width + kEdgeTolerance && run.top + run.height <= page.height + kEdgeTolerance;
}

void IncludeRun(CellCandidate& cell, const TextRun& run) {
  CandidateExtent extent;
  extent.left = run.left;
  extent.top = run.top;
  extent.right = run.left + run.width;
  extent.bottom = run.top + run.height;
  extent.max_font_size = run.font_size;
  extent.min_paint_order = run.paint_order;
  extent.max_paint_order = run.paint_order;
  cell.Include(extent);
}


}  // namespace

void CandidateExtent::Include(const CandidateExtent& other) {
  left = std::min(left, other.left);
  top = std::min(top, other.top);
  right = std::max(right, other.right);
  bottom = std::max(bottom, other.bottom);
  max_font_size = std::max(max_font_size, other.max_font_size);
  min_paint_order = std::min(min_paint_order, other.min_paint_order);
  max_paint_order = std::max(max_paint_order, other.max_paint_order);
}

std::optional<RowCandidate> SegmentAlignedLine(const Page& page, std::span<const std::uint64_t> runs,
                                               std::uint64_t minimum_cells) {
  if (runs.size() < minimum_cells) return std::nullopt;
  // One unfit run spoils the whole line whatever its place, so the runs are
  // tested before they are ordered.
  for (std::uint64_t index : runs) {
    if (!IsAlignableRun(page, page.text_runs[index])) return std::nullopt;
  }
  // A line's runs are sorted on the stack; only a long line asks for memory.
  constexpr std::size_t kRunsSortedInPlace = 64;
  std::array<std::uint64_t, kRunsSortedInPlace> in_place;
  std::vector<std::uint64_t> allocated;
  std::span<std::uint64_t> order;
  if (runs.size() <= in_place.size()) {
    std::copy(runs.begin(), runs.end(), in_place.begin());
    order = std::span<std::uint64_t>(in_place.data(), runs.size());
  } else {
    allocated.assign(runs.begin(), runs.end());
    order = allocated;
  }
  // Alignable runs have finite lefts.
  StableSortStrictOrder(order, [&](std::uint64_t a, std::uint64_t b) {
    const TextRun& ra = page.text_runs[a];
    const TextRun& rb = page.text_runs[b];
    if (ra.left != rb.left) return ra.left < rb.left;
    return ra.paint_order < rb.paint_order;
  });

  // A cell's runs are a stretch of `order`; each cell takes its stretch in
  // one piece once the next cell opens.
  std::vector<CellCandidate> cells;
  std::size_t cell_start = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const TextRun& run = page.text_runs[order[i]];
    if (!cells.empty()) {
      CellCandidate& cell = cells.back();
      const double gap = run.left - cell.right;
      const double threshold = std::max(kCellGapFactor * std::max(run.font_size, cell.max_font_size), kMinimumCellGap);
      if (gap < -kEdgeTolerance) return std::nullopt;
      if (gap < threshold) {
        IncludeRun(cell, run);
        continue;
      }
      cell.runs.assign(order.begin() + static_cast<std::ptrdiff_t>(cell_start),
                       order.begin() + static_cast<std::ptrdiff_t>(i));
    }
    cells.emplace_back();
    IncludeRun(cells.back(), run);
    cell_start = i;
  }
  if (!cells.empty()) cells.back().runs.assign(order.begin() + static_cast<std::ptrdiff_t>(cell_start), order.end());
  if (cells.size() < minimum_cells || cells.size() > kMaximumCells) return std::nullopt;

  RowCandidate row;
  const CellCandidate* previous = nullptr;
  for (const CellCandidate& cell : cells) {
    row.Include(cell);
    // A run without paint order gives no evidence of order from here on.
    if (cell.min_paint_order == 0) row.ordered = false;
    if (row.ordered && previous != nullptr && previous->max_paint_order != 0 &&
        cell.min_paint_order <= previous->max_paint_order) {
      return std::nullopt;
    }
    previous = &cell;
  }
  row.cells = std::move(cells);
  return row;
}

std::vector<AlignedLine> BuildAlignedLines(const Page& page) {
  const std::size_t count = page.text_runs.size();
  std::vector<double> baselines(count);
  // What RunsShareBaseline compares, read once per run.
  std::vector<double> effective(count);
  std::vector<double> sizes(count);
  std::vector<std::uint64_t> order(count);
  for (std::size_t i = 0; i < count; ++i) {
    PrefetchSourceGeometry(page.text_runs, i);
    const TextRun& run = page.text_runs[i];
    // The geometry's baseline once for both: the effective baseline is the
    // run's own unless a mark overrides it.
    const double own = RunBaseline(run);
    baselines[i] = std::isfinite(own) ? own : std::numeric_limits<double>::infinity();
    effective[i] = run.explicit_baseline ? *run.explicit_baseline : own;
    sizes[i] = run.font_size;
    order[i] = i;
  }
  // Sortable baselines are never NaN.
  StableSortStrictOrder(order, [&](std::uint64_t a, std::uint64_t b) { return baselines[a] < baselines[b]; });
  const auto share_baseline = [&](std::uint64_t a, std::uint64_t b) {
    return BaselinesShareLine(effective[a], sizes[a], effective[b], sizes[b]);
  };

  // Runs join the open line by their effective baseline against the line's
  // first run only, so a slanted sequence cannot creep into one line. Each
  // line is a stretch of `order`, which already holds its runs in turn.
  std::vector<AlignedLine> lines;
  std::size_t first = 0;
  for (std::size_t i = 1; i <= order.size(); ++i) {
    if (i < order.size() && share_baseline(order[i], order[first])) continue;
    const std::span<const std::uint64_t> line = std::span<const std::uint64_t>(order).subspan(first, i - first);
    lines.push_back(AlignedLine{SegmentAlignedLine(page, line, 1)});
    first = i;
  }
  return lines;
}

}  // namespace nxpdf::layout
