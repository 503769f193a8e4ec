#include "docx/positioned/text_positioning.h"

#include <cmath>

#include "docx/model/page_flow_plan.h"
#include "layout/analysis/tables/table_checks.h"

namespace nxpdf::docx {

namespace {

bool HasUsableBox(const layout::TextRun& run) {
  return std::isfinite(run.left) && std::isfinite(run.top) && std::isfinite(run.width) && std::isfinite(run.height) &&
         run.width >= 0.0 && run.height >= 0.0;
}

// Word can slant a face by itself (synthetic italics), so a slant of about
// 8 to 20 degrees of an otherwise upright horizontal run is no skew.
bool IsSyntheticObliqueSlant(const layout::TextRun::SourceGeometry& geometry) {
  const double a = geometry.x_axis[0], b = geometry.x_axis[1];
  const double c = geometry.y_axis[0], d = geometry.y_axis[1];
  const double e = geometry.origin[0], f = geometry.origin[1];
  for (double v : {a, b, c, d, e, f}) {
    if (!std::isfinite(v)) return false;
  }
  if (geometry.vertical || !(a > 0.0) || !(d < 0.0) || !(std::fabs(b) <= 0.001 * a)) return false;
  const double slant = c / -d;
  return slant >= 0.1405 && slant <= 0.364;
}

bool IsSkewed(const layout::TextRun::SourceGeometry& geometry) {
  const double a = geometry.x_axis[0], b = geometry.x_axis[1];
  const double c = geometry.y_axis[0], d = geometry.y_axis[1];
  const double u = std::hypot(a, b);
  const double v = std::hypot(c, d);
  if (!(u * v > 0.0)) return false;
  if (!(std::fabs(a * c + b * d) / (u * v) > 0.01)) return false;
  return !IsSyntheticObliqueSlant(geometry);
}

bool OutlineMatchesFill(const layout::TextRun& run) {
  return run.stroke_color == run.fill_color && run.stroke_alpha == 1.0 && std::isfinite(run.stroke_width) &&
         run.stroke_width >= 0.0 && run.stroke_width <= 0.05 * run.font_size && run.stroke_dashes.empty();
}

// A zero-width outline is the thinnest line a device draws: beside the fill
// of any readable size it adds nothing a reader sees, whatever its colour.
bool IsHairlineOutline(const layout::TextRun& run) {
  return run.stroke_width == 0.0 && run.stroke_alpha == 1.0 && run.stroke_dashes.empty();
}

// A table's last row set on the page's last baseline has its descenders'
// room hang past the foot while every glyph is painted on the page: its box
// may pass the foot by its descent (the part below the baseline, at most half
// an em, more than any face's) as long as the baseline itself is on the page.
// The row's height is the table's, so it never asks for more than the page.
// Loose text keeps the strict test: a flowing line whose box is taller than
// the room left on its page would be pushed onto a page of its own.
bool BottomOnPage(const layout::TextRun& run, const layout::Page& page, bool inTableCell) {
  const double bottom = run.top + run.height;
  if (bottom <= page.height + 0.5) return true;
  if (!inTableCell) return false;
  const double baseline = layout::EffectiveBaseline(run);
  if (!std::isfinite(baseline) || baseline > page.height) return false;
  return bottom - page.height <= 0.5 * run.font_size;
}

}  // namespace

std::string ClassifyTextPositioning(const layout::TextRun& run, const layout::Page& page, bool inTableCell) {
  if (!HasUsableBox(run) || !std::isfinite(run.font_size) || !std::isfinite(run.rotation) || run.font_size <= 0.0 ||
      run.font_size > page.height || run.height <= 0.0) {
    return std::string(kInvalidTextGeometry);
  }
  if (run.left < 0.0 || run.top < 0.0 || run.left + run.width > page.width + 0.5 ||
      !BottomOnPage(run, page, inTableCell)) {
    return std::string(kTextOutsidePage);
  }
  if (run.glyph_exact && !(inTableCell && layout::ComputeRunSourceBox(run))) {
    return std::string(kSourceRequiresPositioning);
  }
  if (run.is_annotation_text) return std::string(kAnnotationText);
  if (std::fabs(run.rotation) >= 0.1) return std::string(kRotatedText);
  if (run.source_geometry && IsSkewed(*run.source_geometry)) return std::string(kNonorthogonalTextTransform);
  if (run.container_wrap || run.container_fill.present || run.container_border.present ||
      !run.rich_text_spans.empty()) {
    return std::string(kAuthoredTextContainer);
  }
  const bool outline_ok = !run.has_stroke || OutlineMatchesFill(run) || (run.has_fill && IsHairlineOutline(run));
  if (run.has_fill && outline_ok && run.fill_alpha == 1.0) return {};
  return std::string(kTextPaintEffect);
}

}  // namespace nxpdf::docx
