#include "layout/analysis/tables/tagged_edges.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nxpdf::layout {

namespace {

// Edges sit this far before the text they start.
constexpr double kTextMargin = 2.0;
// Closer edges than this make no usable column or row.
constexpr double kMinEdgeGap = 4.0;
// The smallest table extent in either direction.
constexpr double kMinExtent = 18.0;
// Text may reach this far beyond the page and still count as on it.
constexpr double kPageSlack = 3.0;
// How far the text lefts of one column may stray from their median.
constexpr double kColumnLeftSpread = 3.0;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  if (values.size() % 2 == 1) return values[middle];
  return (values[middle - 1] + values[middle]) / 2.0;
}

bool EdgesAreApart(const std::vector<double>& edges) {
  for (std::size_t k = 1; k < edges.size(); ++k) {
    if (edges[k] - edges[k - 1] < kMinEdgeGap) return false;
  }
  return true;
}

// The position past the last edge: the median pitch beyond it, at least far
// enough to hold the text that ends there (`text_end`), at least 18 points
// past the first edge for a single column or row, and never beyond `limit`.
std::optional<double> ClosingEdge(const std::vector<double>& edges, double text_end, double limit) {
  double end = 0.0;
  if (edges.size() == 1) {
    end = std::max(edges.front() + kMinExtent, text_end);
  } else {
    std::vector<double> pitches;
    pitches.reserve(edges.size() - 1);
    for (std::size_t k = 1; k < edges.size(); ++k) pitches.push_back(edges[k] - edges[k - 1]);
    end = std::max(edges.back() + Median(std::move(pitches)), text_end);
  }
  if (end > limit) end = limit;
  if (end - edges.back() < kMinEdgeGap || end - edges.front() < kMinExtent) return std::nullopt;
  return end;
}

}  // namespace

std::optional<std::vector<double>> ComputeTaggedColumnEdges(const Page& page, std::span<const CellPlacement> cells,
                                                            std::uint64_t columns) {
  if (columns == 0) return std::nullopt;
  std::vector<std::vector<double>> lefts(columns);
  double text_right = -std::numeric_limits<double>::infinity();
  for (const CellPlacement& placed : cells) {
    if (placed.start_column < columns) lefts[placed.start_column].push_back(placed.cell->text_bounds.left);
    if (placed.start_column + placed.cell->column_span == columns) {
      text_right = std::max(text_right, placed.cell->text_bounds.right);
    }
  }
  std::vector<double> edges;
  edges.reserve(columns + 1);
  for (const std::vector<double>& column : lefts) {
    if (column.empty()) return std::nullopt;
    const double median = Median(column);
    for (double left : column) {
      if (std::abs(left - median) > kColumnLeftSpread) return std::nullopt;
    }
    edges.push_back(median - kTextMargin);
  }
  if (!EdgesAreApart(edges)) return std::nullopt;
  if (!std::isfinite(text_right)) return std::nullopt;
  const double page_width = std::max(page.width, 0.0);
  if (edges.front() < -kPageSlack || text_right > page_width + kPageSlack) return std::nullopt;
  if (edges.front() < 0.0) edges.front() = 0.0;
  const std::optional<double> end = ClosingEdge(edges, text_right + kTextMargin, page_width);
  if (!end) return std::nullopt;
  edges.push_back(*end);
  return edges;
}

std::optional<std::vector<double>> ComputeTaggedRowEdges(const Page& page, std::span<const TaggedRow* const> rows) {
  if (rows.empty()) return std::nullopt;
  std::vector<double> edges;
  edges.reserve(rows.size() + 1);
  double text_bottom = -std::numeric_limits<double>::infinity();
  for (const TaggedRow* row : rows) {
    edges.push_back(row->text_bounds.top - kTextMargin);
    text_bottom = std::max(text_bottom, row->text_bounds.bottom);
  }
  if (!EdgesAreApart(edges)) return std::nullopt;
  if (edges.front() < -kPageSlack) return std::nullopt;
  if (edges.front() < 0.0) edges.front() = 0.0;
  if (!std::isfinite(text_bottom) || text_bottom > page.height + kPageSlack) return std::nullopt;
  const std::optional<double> end = ClosingEdge(edges, text_bottom + kTextMargin, std::max(page.height, 0.0));
  if (!end) return std::nullopt;
  edges.push_back(*end);
  return edges;
}

void FitCellInsets(LayoutTableCell& cell, double left, double top, double right, double bottom) {
  if (cell.runs.empty()) return;
  Box text = kNoTextBounds;
  for (const TextRun& run : cell.runs) GrowTextBounds(text, PlainRunBox(run));
  const auto clamp = [](double distance, double limit) {
    if (distance > limit) distance = limit;
    return distance < 0.0 ? 0.0 : distance;
  };
  cell.inset_left = clamp(text.left - left, right - left);
  cell.inset_top = clamp(text.top - top, bottom - top);
  cell.inset_right = clamp(right - text.right, right - left);
  cell.inset_bottom = clamp(bottom - text.bottom, (bottom - top) * 0.5);
}

}  // namespace nxpdf::layout
