#include "docx/positioned/turned_line_cells.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "docx/measure/run_box.h"
#include "layout/analysis/run_coalescing.h"
#include "layout/analysis/source_text.h"

namespace nxpdf::docx {

namespace {

// Text turned a quarter turn clockwise, reading down the page. Text turned
// the other way is written as a box of text turned 270 degrees, in which
// LibreOffice gives a tab no width: its cells would run together.
bool QuarterTurned(const layout::TextRun& run) {
  return std::isfinite(run.rotation) && std::abs(std::remainder(run.rotation, 360.0) - 90.0) < kUprightDegrees;
}

bool Joinable(const layout::TextRun& run) {
  return QuarterTurned(run) && run.source_geometry && !run.source_geometry->actual_text && !run.text.empty() &&
         // Tabs only where a join put them, at the run's own stops.
         (run.paragraph_format.tab_stops.empty() ? !HasLineControl(run.text)
                                                 : run.text.find_first_of("\r\n") == std::string::npos) &&
         run.rich_text_spans.empty() && !run.container_wrap && !run.container_fill.present &&
         !run.container_border.present && !run.glyph_exact && run.paragraph_format.line_rule != 2 &&
         !layout::NeedsComplexShaping(run.text) && run.paint_order != 0 &&
         std::isfinite(run.font_size) && run.font_size > 0.0 && std::isfinite(run.width) && run.width >= 0.0;
}

// What was painted on the page besides text, in paint order: a piece may not
// join across a picture or a filled shape over its own glyphs.
struct Painted {
  std::uint64_t order = 0;
  const layout::Shape* shape = nullptr;  // null: a picture
};

bool Overlaps(const layout::Shape& shape, const std::array<double, 4>& box) {
  return shape.left < box[2] && box[0] < shape.left + shape.width && shape.top < box[3] &&
         box[1] < shape.top + shape.height;
}

bool HidesBetween(const std::vector<Painted>& painted, std::uint64_t after, std::uint64_t before,
                  const layout::TextRun& next) {
  const auto first = std::upper_bound(painted.begin(), painted.end(), after,
                                      [](std::uint64_t order, const Painted& p) { return order < p.order; });
  for (auto it = first; it != painted.end() && it->order < before; ++it) {
    if (it->shape == nullptr) return true;
    if (!it->shape->fills) continue;
    const auto& geometry = *next.source_geometry;
    if (!geometry.has_ink_box || Overlaps(*it->shape, geometry.ink_box)) return true;
  }
  return false;
}

}  // namespace

void JoinTurnedLineCells(layout::Page& page) {
  auto& runs = page.text_runs;
  std::size_t pairs = 0;
  for (std::size_t i = 1; i < runs.size(); ++i) pairs += QuarterTurned(runs[i - 1]) && QuarterTurned(runs[i]);
  if (pairs == 0) return;
  std::vector<Painted> painted;
  painted.reserve(page.shapes.size() + page.images.size());
  for (const layout::Shape& shape : page.shapes) painted.push_back({shape.paint_order, &shape});
  for (const layout::Image& image : page.images) painted.push_back({image.paint_order, nullptr});
  std::sort(painted.begin(), painted.end(), [](const Painted& a, const Painted& b) { return a.order < b.order; });

  std::size_t kept = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (kept != 0) {
      layout::TextRun& prev = runs[kept - 1];
      const layout::TextRun& next = runs[i];
      if (Joinable(prev) && Joinable(next) && next.paint_order > layout::LastPaintOrder(prev) &&
          layout::HaveSameRunStyle(prev, next)) {
        const auto& a = *prev.source_geometry;
        const auto& b = *next.source_geometry;
        const auto& d = a.baseline_direction;
        const double dx = b.origin[0] - a.origin[0];
        const double dy = b.origin[1] - a.origin[1];
        const double along = dx * d[0] + dy * d[1];
        const double across = dx * -d[1] + dy * d[0];
        const double size = prev.font_size;
        // The last piece joined so far starts at the last stop; a renderer
        // whose advances run 3 % wider, and a last glyph's overhang, must not
        // carry it past the next stop, or the tab would jump to a later one.
        const auto& stops = prev.paragraph_format.tab_stops;
        const double last_start = stops.empty() ? 0.0 : stops.back();
        const double room = 0.03 * std::max(prev.width - last_start, 0.0) + 0.25 * size;
        if ((d[0] != 0.0 || d[1] != 0.0) && std::abs(across) <= 0.15 * size && std::isfinite(along) &&
            along >= prev.width + room && along <= 1584.0 &&
            !HidesBetween(painted, layout::LastPaintOrder(prev), next.paint_order, next)) {
          // The spaces the join puts for the gap become the one tab.
          const std::size_t head = prev.text.size();
          layout::MergeTextRun(prev, next);
          prev.text.resize(head);
          prev.text.push_back('\t');
          prev.text.append(next.text);
          prev.paragraph_format.tab_stops.push_back(along);
          continue;
        }
      }
    }
    if (kept != i) runs[kept] = std::move(runs[i]);
    ++kept;
  }
  runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(kept), runs.end());
}

}  // namespace nxpdf::docx
