#include "docx/planning/flow/column_grid.h"

#include <algorithm>
#include <cmath>

#include "docx/planning/flow/column_lines.h"
#include "docx/planning/flow/flowability.h"

namespace nxpdf::docx {
namespace {

bool IsBodyParagraph(const layout::Paragraph& paragraph) {
  return paragraph.role == "P" && paragraph.list_kind == layout::ListKind::kNone;
}

// The column whose left is nearest to `left` (the lower index on a tie).
std::pair<std::size_t, double> NearestColumn(const std::vector<double>& lefts, double left) {
  std::size_t best = 0;
  double distance = std::fabs(left - lefts[0]);
  for (std::size_t i = 1; i < lefts.size(); ++i) {
    const double d = std::fabs(left - lefts[i]);
    if (d < distance) {
      best = i;
      distance = d;
    }
  }
  return {best, distance};
}

}  // namespace

double MedianOf(std::span<const double> values) {
  if (values.empty()) return 0.0;
  std::vector<double> sorted(values.begin(), values.end());
  std::ranges::sort(sorted);
  const std::size_t middle = sorted.size() / 2;
  if (sorted.size() % 2 == 1) return sorted[middle];
  return (sorted[middle - 1] + sorted[middle]) / 2.0;
}

ColumnGrid DetectColumnGrid(const layout::Page& page) {
  double size = 0.0;
  std::vector<double> lefts;
  for (const layout::Paragraph& paragraph : page.paragraphs) {
    if (!IsBodyParagraph(paragraph)) continue;
    if (!IsFlowableBodyParagraph(paragraph, page)) return {};
    size = std::max(size, FirstRunInReadingOrder(paragraph).font_size);
    lefts.push_back(paragraph.left);
  }
  if (lefts.size() < 4) return {};
  const double b = std::max(0.5 * size, 4.0);
  std::ranges::sort(lefts);
  std::vector<std::vector<double>> clusters;
  for (double left : lefts) {
    if (clusters.empty() || left - clusters.back().back() > b) clusters.emplace_back();
    clusters.back().push_back(left);
  }
  if (clusters.size() < 2 || clusters.size() > 4) return {};
  ColumnGrid grid;
  for (const std::vector<double>& cluster : clusters) {
    if (cluster.size() < 2) return {};
    const double median = MedianOf(cluster);
    for (double value : cluster) {
      if (!(std::fabs(value - median) <= b)) return {};
    }
    grid.column_lefts.push_back(median);
  }
  const std::size_t n = grid.column_lefts.size();
  std::vector<double> pitches;
  for (std::size_t i = 1; i < n; ++i) {
    const double pitch = grid.column_lefts[i] - grid.column_lefts[i - 1];
    if (!(pitch >= std::max(4.0 * size, 36.0))) return {};
    pitches.push_back(pitch);
  }
  const double e = MedianOf(pitches);
  const bool uniform = std::ranges::all_of(
      pitches, [&](double pitch) { return std::fabs(pitch - e) <= std::max(0.25 * size, 2.0); });
  const double d = grid.column_lefts[0];
  const double content = page.width - 2.0 * d;
  if (d < 0.0 || !(content > 0.0)) return {};
  std::vector<double> widest(n, 0.0);
  for (const layout::Paragraph& paragraph : page.paragraphs) {
    if (!IsBodyParagraph(paragraph)) continue;
    const auto [column, distance] = NearestColumn(grid.column_lefts, paragraph.left);
    if (!(distance <= b)) return {};
    widest[column] = std::max(widest[column], paragraph.width);
  }
  grid.left_margin = d;
  grid.right_margin = d;
  if (uniform) {
    const double g = static_cast<double>(n) * e - content;
    const double w = e - g;
    const bool holds = w >= 72.0 && g >= 12.0 && g <= 72.0 && g <= 0.5 * w &&
                       std::ranges::all_of(widest, [&](double v) { return v >= 0.65 * w && v <= w + b; });
    if (holds) {
      grid.column_width = w;
      grid.column_gap = g;
      grid.valid = 1;
      return grid;
    }
  }
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const double w = widest[k] + b;
    const double g = grid.column_lefts[k + 1] - grid.column_lefts[k] - w;
    if (!(w >= 72.0 && g >= 12.0 && g <= 72.0 && g <= 0.5 * w && widest[k] >= 0.65 * w)) return {};
    grid.column_widths.push_back(w);
    grid.column_gaps.push_back(g);
  }
  const double last = page.width - d - grid.column_lefts[n - 1];
  if (!(last >= 72.0 && widest[n - 1] >= 0.65 * last && widest[n - 1] <= last + b)) return {};
  grid.column_widths.push_back(last);
  grid.valid = 1;
  return grid;
}

bool HasPerColumnWidths(const ColumnGrid& grid) {
  return grid.column_widths.size() == grid.column_lefts.size() &&
         grid.column_gaps.size() + 1 == grid.column_lefts.size();
}

double ColumnWidthAt(const ColumnGrid& grid, std::size_t column) {
  return HasPerColumnWidths(grid) ? grid.column_widths[column] : grid.column_width;
}

std::optional<std::size_t> FindSpanColumn(double left, double width, const ColumnGrid& grid, double tolerance) {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < grid.column_lefts.size(); ++i) {
    const double x = grid.column_lefts[i];
    const double w = ColumnWidthAt(grid, i);
    const bool inside = x - tolerance <= left && left + width <= x + w + tolerance;
    const bool aligned = std::fabs(left - x) <= tolerance || std::fabs(left + width / 2 - (x + w / 2)) <= tolerance;
    if (!inside || !aligned) continue;
    if (found) return std::nullopt;
    found = i;
  }
  return found;
}

std::optional<std::size_t> FindParagraphColumn(const layout::Paragraph& paragraph, const ColumnGrid& grid,
                                               double tolerance) {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < grid.column_lefts.size(); ++i) {
    const double x = grid.column_lefts[i];
    const double w = ColumnWidthAt(grid, i);
    if (!(x - tolerance <= paragraph.left && paragraph.left + paragraph.width <= x + w + tolerance)) continue;
    const double d = paragraph.left - x;
    const double level = static_cast<double>(paragraph.list_level);
    const bool matches = paragraph.list_level == 0
                             ? std::fabs(d) <= tolerance
                             : 4.0 - tolerance <= d && d <= 72.0 * level + tolerance;
    if (!matches) continue;
    if (found) return std::nullopt;
    found = i;
  }
  return found;
}

}  // namespace nxpdf::docx
