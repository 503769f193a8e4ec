#include "layout/analysis/tables/table_checks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "layout/analysis/source_text.h"

namespace nxpdf::layout {

namespace {

Box Grown(const Box& box, double by) { return {box.left - by, box.top - by, box.right + by, box.bottom + by}; }

bool Inside(const Box& box, double x, double y) {
  return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}

double Area(const Box& box) { return (box.bottom - box.top) * (box.right - box.left); }

// A stroke with one end on the candidate and the other well away from it
// ties the candidate into a larger figure (a diagram's connector, an axis).
bool StrokeLeavesCandidate(const Shape& shape, const Box& near, const Box& far_limit) {
  // The pen's point, kept as plain numbers: an optional copy of the whole
  // element made GCC's optimiser report its fields as maybe unset.
  bool drawing = false;
  double x = 0.0;
  double y = 0.0;
  for (const PathElement& element : shape.path) {
    if (element.kind == kMoveTo) {
      drawing = true;
    } else if (element.kind == kLineTo) {
      if (!drawing) continue;
      const bool from_near = Inside(near, x, y);
      const bool to_near = Inside(near, element.x1, element.y1);
      const bool from_far = !Inside(far_limit, x, y);
      const bool to_far = !Inside(far_limit, element.x1, element.y1);
      if ((from_near && to_far) || (to_near && from_far)) return true;
    } else {
      drawing = false;
      continue;
    }
    x = element.x1;
    y = element.y1;
  }
  return false;
}

// Whether the run's cell-relevant part is plain table header text.
bool IsHeaderRun(const TextRun& run) {
  for (const StructureTag& tag : run.semantic_path) {
    if (tag.structure_type == "TH") return tag.element_id != 0;
    if (tag.structure_type == "TD") return false;
  }
  return false;
}

bool AllFinite(std::span<const double> values) {
  return std::ranges::all_of(values, [](double v) { return std::isfinite(v); });
}

}  // namespace

bool BoxWithinBox(const Box& outer, const Box& inner) {
  const Box grown = Grown(outer, 0.75);
  return Inside(grown, inner.left, inner.top) && Inside(grown, inner.right, inner.bottom);
}

std::optional<Box> ClosedRectangleBox(const Shape& shape) {
  const std::vector<PathElement>& path = shape.path;
  if (path.size() != 5 || path[0].kind != kMoveTo || path[1].kind != kLineTo || path[2].kind != kLineTo ||
      path[3].kind != kLineTo || path[4].kind != kClosePath) {
    return std::nullopt;
  }
  Box box{path[0].x1, path[0].y1, path[0].x1, path[0].y1};
  for (std::size_t j = 0; j < 4; ++j) {
    const PathElement& from = path[j];
    const PathElement& to = path[(j + 1) % 4];
    if (!std::isfinite(from.x1) || !std::isfinite(from.y1)) return std::nullopt;
    if (std::fabs(to.x1 - from.x1) > 0.5 && std::fabs(to.y1 - from.y1) > 0.5) return std::nullopt;
    box.left = std::min(box.left, from.x1);
    box.top = std::min(box.top, from.y1);
    box.right = std::max(box.right, from.x1);
    box.bottom = std::max(box.bottom, from.y1);
  }
  if (box.right - box.left < 4.0 || box.bottom - box.top < 4.0) return std::nullopt;
  return box;
}

bool IsPartOfLargerDrawing(const Page& page, const Box& candidate, const std::set<std::uint64_t>& shapes,
                           bool nested, std::span<const std::optional<Box>> closed_boxes) {
  std::vector<const Shape*> drawing;
  drawing.reserve(page.shapes.size());
  for (const Shape& shape : page.shapes) drawing.push_back(&shape);
  return IsPartOfLargerDrawing(drawing, page.width, page.height, candidate, shapes, nested, closed_boxes);
}

bool IsPartOfLargerDrawing(std::span<const Shape* const> drawing, double page_width, double page_height,
                           const Box& candidate, const std::set<std::uint64_t>& shapes, bool nested,
                           std::span<const std::optional<Box>> closed_boxes) {
  const bool known = closed_boxes.size() == drawing.size();
  const auto closed_box = [&](std::size_t i) { return known ? closed_boxes[i] : ClosedRectangleBox(*drawing[i]); };
  const Box near = Grown(candidate, 0.75);
  const Box far_limit = Grown(candidate, 2.0);
  for (const Shape* shape : drawing) {
    if (shape->strokes && shape->stroke_alpha >= 0.01 && StrokeLeavesCandidate(*shape, near, far_limit)) return true;
  }
  if (nested || drawing.empty()) return false;

  // A large filled panel around the candidate that also frames other boxes
  // is a form or a diagram; the candidate is one of its parts.
  const double page_area = page_width * page_height;
  const double candidate_area = Area(candidate);
  for (std::size_t p = 0; p < drawing.size(); ++p) {
    const Shape* panel_shape = drawing[p];
    if (!panel_shape->fills || !(panel_shape->fill_alpha >= 0.01)) continue;
    const std::optional<Box> panel = closed_box(p);
    if (!panel || !BoxWithinBox(*panel, candidate)) continue;
    const double area = Area(*panel);
    if (area > 0.75 * page_area || area < 1.3 * candidate_area) continue;
    for (std::size_t i = 0; i < drawing.size(); ++i) {
      const Shape& other = *drawing[i];
      if (shapes.contains(i) || !other.strokes) continue;
      const std::optional<Box> framed = closed_box(i);
      if (!framed || !BoxWithinBox(*panel, *framed)) continue;
      if (framed->right < far_limit.left || framed->left > far_limit.right || framed->bottom < far_limit.top ||
          framed->top > far_limit.bottom) {
        return true;
      }
    }
  }
  return false;
}

void MarkHeaderRows(LayoutTable& table) {
  const std::size_t columns = table.column_widths.size();
  const std::size_t rows = table.row_heights.size();
  if (columns == 0 || rows == 0 || table.cells.size() != rows * columns) return;
  std::size_t header_count = 0;
  for (std::size_t row = 0; row < rows; ++row) {
    bool any_run = false;
    bool all_header = true;
    for (std::size_t column = 0; column < columns && all_header; ++column) {
      const LayoutTableCell& cell = table.cells[row * columns + column];
      if (cell.continues_vertical_merge || cell.covered_by_horizontal_merge) continue;
      for (const TextRun& run : cell.runs) {
        any_run = true;
        if (!IsHeaderRun(run)) {
          all_header = false;
          break;
        }
      }
    }
    if (!any_run || !all_header) break;
    ++header_count;
  }
  if (header_count == 0) return;
  table.header_rows.assign(rows, false);
  std::fill_n(table.header_rows.begin(), header_count, true);
}

namespace {

// Glyphs more than this beyond a run's own extent belong to a longer
// string the run is only a part of.
constexpr double kGlyphSlack = 1.0;

// Whether a glyph's text is ASCII white space only, which paints nothing
// whatever the font (the wide spaces may be drawn as visible glyphs).
bool IsAsciiBlank(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c == ' ' || c == '\t'; });
}

}  // namespace

std::optional<std::pair<double, double>> NonBlankGlyphsAcross(const TextRun& run, const Box& box, double margin) {
  const TextRun::SourceGeometry* geometry = run.source_geometry.get();
  if (geometry == nullptr || geometry->vertical || geometry->glyph_sequences.empty()) return std::nullopt;
  double all_from = std::numeric_limits<double>::infinity();
  double all_to = -std::numeric_limits<double>::infinity();
  double from = all_from;
  double to = all_to;
  for (const auto& sequence : geometry->glyph_sequences) {
    if (!sequence || sequence->vertical) return std::nullopt;
    for (const SourceGlyph& glyph : sequence->glyphs) {
      if (!std::isfinite(glyph.x) || !std::isfinite(glyph.dx) || glyph.dx < 0.0) return std::nullopt;
      all_from = std::min(all_from, glyph.x);
      all_to = std::max(all_to, glyph.x + glyph.dx);
      if (IsAsciiBlank(glyph.unicode)) continue;
      from = std::min(from, glyph.x);
      to = std::max(to, glyph.x + glyph.dx);
    }
  }
  // Glyphs beyond the box belong to a string the run is only a part of.
  if (!(from <= to) || all_from < box.left - margin || all_to > box.right + margin) return std::nullopt;
  return std::pair{from, to};
}

std::optional<Box> ComputeRunSourceBox(const TextRun& run) {
  if (!run.source_geometry) return std::nullopt;
  const TextRun::SourceGeometry& geometry = *run.source_geometry;
  if (!geometry.has_clip_rectangle || geometry.actual_text || geometry.vertical) return std::nullopt;
  if (!run.source_text || run.source_text->geometry != run.source_geometry || run.source_text->text != run.text) {
    return std::nullopt;
  }
  if (geometry.glyph_count != CountUtf8CodePoints(run.text)) return std::nullopt;
  if (run.text.empty() || run.is_annotation_text || run.has_stroke || run.underline ||
      run.strikethrough || !run.rich_text_spans.empty() || !run.has_fill || run.fill_alpha != 1.0 ||
      run.vertical_align != 0) {
    return std::nullopt;
  }
  if (!std::isfinite(run.font_size) || !(run.font_size > 0.0) || !std::isfinite(run.source_horizontal_scale) ||
      !(run.source_horizontal_scale > 0.0) || !std::isfinite(run.rotation) || std::fabs(run.rotation) > 0.01) {
    return std::nullopt;
  }
  // Only upright horizontal text has an axis-aligned box in page space.
  const double a = geometry.x_axis[0], b = geometry.x_axis[1];
  const double c = geometry.y_axis[0], d = geometry.y_axis[1];
  const double matrix[] = {a, b, c, d, geometry.origin[0], geometry.origin[1]};
  if (!AllFinite(matrix) || !(a > 0.0) || !(d < 0.0) || std::fabs(b) > 1e-7 || std::fabs(c) > 1e-7) {
    return std::nullopt;
  }
  const auto& clip = geometry.clip_rectangle;
  if (!AllFinite(clip) || !(clip[0] < clip[2]) || !(clip[1] < clip[3])) return std::nullopt;

  Box box;
  // How far a box from the font's metrics may pass the clip: the metrics
  // are the face's extremes, which a writer's cell clip at the row's edge
  // may shave by a hair without touching the ink of the run.
  double metrics_slack = 0.0;
  if (geometry.has_ink_box) {
    const auto& ink = geometry.ink_box;
    if (!AllFinite(ink) || !(ink[0] < ink[2]) || !(ink[1] < ink[3])) return std::nullopt;
    box = {ink[0], ink[1], ink[2], ink[3]};
  } else {
    const pdf::WordFontMetrics& metrics = run.font_metrics;
    if (!metrics.ascent || !metrics.descent) return std::nullopt;
    const double ascent = *metrics.ascent;
    const double descent = *metrics.descent;
    if (!std::isfinite(ascent) || !(ascent > 0.0) || !std::isfinite(descent) || !(descent >= 0.0) ||
        !std::isfinite(metrics.bbox_left)) {
      return std::nullopt;
    }
    const double size = run.font_size;
    const double baseline = geometry.baseline_point[1];
    box.left = run.left + std::min(metrics.bbox_left, 0.0) * size * run.source_horizontal_scale;
    box.top = baseline - ascent * size;
    box.right = run.left + std::max(run.width, 0.0);
    box.bottom = baseline + descent * size;
    if (run.italic) {
      // An italic face leans at most about 20 degrees: its ascenders reach
      // past the upright box on the right, its descenders on the left.
      constexpr double kItalicLean = 0.364;  // tan 20 degrees
      box.left -= descent * size * kItalicLean;
      box.right += ascent * size * kItalicLean;
    }
    metrics_slack = 0.02 * size;
    // A clip along the baseline (a cell's clip that a writer sets at the
    // text's foot) cuts away the descenders and nothing else: what shows
    // ends at the clip. A clip part way down the descenders is a box that
    // really passes its cell.
    if (box.bottom > clip[3] && std::abs(clip[3] - baseline) <= metrics_slack) box.bottom = clip[3];
  }
  const double values[] = {box.left, box.top, box.right, box.bottom};
  if (!AllFinite(values)) return std::nullopt;
  // Blanks at the run's end paint nothing, so they may run on past the clip
  // (a right-aligned cell's text set with a trailing space): the clip is
  // passed only by what the glyphs before them reach. An ink box holds no
  // blanks already.
  double painted_right = box.right;
  if (!geometry.has_ink_box) {
    const double end = run.left + std::max(run.width, 0.0);
    if (const std::optional<std::pair<double, double>> across =
            NonBlankGlyphsAcross(run, Box{run.left, box.top, end, box.bottom}, kGlyphSlack);
        across && across->second < end) {
      painted_right -= end - across->second;
    }
  }
  constexpr double kClipSlack = 0.01;
  const double slack = kClipSlack + metrics_slack;
  if (box.left < clip[0] - slack || box.top < clip[1] - slack || painted_right > clip[2] + slack ||
      box.bottom > clip[3] + slack) {
    return std::nullopt;
  }
  return box;
}

}  // namespace nxpdf::layout
