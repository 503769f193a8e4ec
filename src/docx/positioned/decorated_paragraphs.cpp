/*
 * Marks paragraphs whose look depends on vector shapes drawn on their page.
 * MarkVectorDecoratedParagraphs takes the document by value, tries each paragraph against the
 * page's shapes until one fits, sets the paragraph's flag and hands the document back. The
 * decision is made in DecoratesParagraph, which first drops unusable shapes and then accepts
 * either a stroked rule below a single line or an opaque box behind all runs. Both tests scale
 * their limits by the font size of the paragraph's first run.
 */
#include "docx/positioned/decorated_paragraphs.h"

#include <cmath>

#include "docx/positioned/positioned_content_passes.h"
#include "docx/positioned/shape_predicates.h"
#include "layout/analysis/tables/rule_lines.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::docx {

namespace {

using layout::PathElement;
using layout::Shape;

bool Close(double a, double b) { return std::fabs(a - b) < 0.01; }

// The end point of a path element: the first point of a move or line, the
// third of a curve.
std::pair<double, double> EndPoint(const PathElement& element) {
  if (element.kind == layout::kCurveTo) return {element.x3, element.y3};
  return {element.x1, element.y1};
}

// Ten elements, a move first and a close last, four curves for the corners
// and straight pieces only along the box's edges.
bool IsRoundedBoxPath(const Shape& shape) {
  const auto& path = shape.path;
  if (path.size() != 10 || path.front().kind != layout::kMoveTo || path.back().kind != layout::kClosePath) {
    return false;
  }
  int curves = 0;
  for (const PathElement& element : path) curves += element.kind == layout::kCurveTo ? 1 : 0;
  if (curves != 4) return false;
  const double sx = shape.left, sy = shape.top, sw = shape.width, sh = shape.height;
  // With four curves already counted, the other four elements must be lines; a second move or an
  // early close is refused here.
  for (std::size_t i = 1; i <= 8; ++i) {
    const PathElement& element = path[i];
    if (element.kind == layout::kCurveTo) continue;
    if (element.kind != layout::kLineTo) return false;
    const auto [px, py] = EndPoint(path[i - 1]);
    // A line must run along an edge, not merely parallel to it: for a box with top 100 and height
    // 40, a horizontal piece at y 140 passes and one at y 120 fails.
    const bool horizontal = Close(py, element.y1) && (Close(py, sy) || Close(py, sy + sh));
    const bool vertical = Close(px, element.x1) && (Close(px, sx) || Close(px, sx + sw));
    if (!horizontal && !vertical) return false;
  }
  return true;
}

bool IsUnderlineRule(const Shape& shape, const layout::Paragraph& paragraph, double baseline, double fs) {
  // The negated comparisons make NaN fail the test instead of slipping through it.
  if (!shape.strokes || shape.fills || shape.path.size() != 2 || !(shape.height <= 0.01) ||
      !(shape.width >= 4.0 * fs) || !(shape.paint_order > paragraph.paint_order)) {
    return false;
  }
  // Measured downwards from the baseline: with a 12 point font the rule must lie 3 to 12 points
  // below it and be at least 48 points wide.
  const double d = shape.top - baseline;
  if (!(shape.left <= paragraph.left + 0.5) || !(shape.left + shape.width >= paragraph.left + paragraph.width - 0.5) ||
      !(d >= 0.25 * fs && d <= fs)) {
    return false;
  }
  return layout::SplitRunsIntoLines(paragraph.runs).size() == 1;
}

bool IsEnclosingBox(const Shape& shape, const layout::Paragraph& paragraph, double fs) {
  // A translucent or blended fill does not count. At 12 points the box must measure at least 48 by
  // 24 points.
  if (!shape.fills || shape.fill_alpha != 1.0 || shape.blend_mode != layout::kBlendNormal ||
      !(shape.width >= 4.0 * fs) || !(shape.height >= 2.0 * fs)) {
    return false;
  }
  if (!layout::ShapePathBounds(shape) && !IsRoundedBoxPath(shape)) return false;
  for (const layout::TextRun& run : paragraph.runs) {
    // One run without source geometry, or painted before the box, rules the box out for the whole
    // paragraph.
    if (!run.source_geometry || !(run.paint_order > shape.paint_order)) return false;
    if (!(run.left >= shape.left - 0.25) || !(run.top >= shape.top - 0.25) ||
        !(run.left + run.width <= shape.left + shape.width + 0.25) ||
        !(run.top + run.height <= shape.top + shape.height + 0.25)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool DecoratesParagraph(const Shape& shape, const layout::Paragraph& paragraph) {
  // The check for empty runs must come first, since the first run is read below without a further
  // test.
  if (paragraph.runs.empty() || shape.analysis_excluded || shape.paint_order == 0) return false;
  if (!std::isfinite(shape.left) || !std::isfinite(shape.top) || !std::isfinite(shape.width) ||
      !std::isfinite(shape.height)) {
    return false;
  }
  const layout::TextRun& first = paragraph.runs.front();
  const double baseline = layout::EffectiveBaseline(first);
  return IsUnderlineRule(shape, paragraph, baseline, first.font_size) ||
         IsEnclosingBox(shape, paragraph, first.font_size);
}

Document MarkVectorDecoratedParagraphs(Document document) {
  for (layout::Page& page : document.pages) {
    // Bounds the paragraph-by-shape search; paragraphs of a page over the limit keep the flag they
    // came with.
    if (page.shapes.size() > kMaxDecorationShapes) continue;
    for (layout::Paragraph& paragraph : page.paragraphs) {
      for (const Shape& shape : page.shapes) {
        if (DecoratesParagraph(shape, paragraph)) {
          paragraph.shape_decoration = true;
          break;
        }
      }
    }
  }
  return document;
}

}  // namespace nxpdf::docx
