#include "docx/planning/natural/run_text_box.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <span>

#include <hb.h>

#include "base/unicode.h"
#include "docx/fonts/run_word_state.h"
#include "docx/measure/word_spacing.h"
#include "layout/analysis/source_text.h"

namespace nxpdf::docx {

namespace {

// Width the renderer sets the run's Word text at, scalar by scalar, in the
// face the run names. A scalar that face lacks (or every scalar, without a
// face) is set in whatever face the renderer falls back on, whose advances
// nobody here knows: it is planned at a full em, a mark that stacks on its
// letter at none. Over-planning only leaves room on the box's unused side.
double MeasureWordTextWidth(GlyphMetricsCache& cache, const layout::TextRun& run) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(run.text.data());
  const std::span<const std::uint8_t> text(bytes, run.text.size());
  const double em = WordHalfPointSize(run.font_size);
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  double width = 0.0;
  for (std::size_t at = 0; at < text.size();) {
    const core::Utf8Sequence sequence = core::ReadUtf8Sequence(text, at);
    const std::string_view scalar_text = std::string_view(run.text).substr(at, sequence.length);
    at += sequence.length;
    const TextRunMeasurement measured = MeasureTextRun(cache, run, scalar_text);
    if (measured.method != MeasureMethod::kEstimate && std::isfinite(measured.width)) {
      width += std::max(measured.width, 0.0);
      continue;
    }
    const hb_unicode_general_category_t category =
        hb_unicode_general_category(unicode, sequence.scalar.value_or(0xFFFD));
    if (category != HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK &&
        category != HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK && category != HB_UNICODE_GENERAL_CATEGORY_FORMAT)
      width += em;
  }
  return width;
}

// A turned box gets the renderer's slack past its text's end, but not one of
// text the renderer shapes (right-to-left letters, combining marks): that
// line is written right-aligned, and room past its left-to-right end would
// move it. Its glyph widths in the PDF also say little of what the Word face
// sets (marks and joined letters take other advances): a box that narrow
// wraps the word despite wrap="none" and a reader loses it. Such a box is
// planned on the run's Word text measured in the face the run names, with
// the slack, grown back from the text's start along the text so that its
// aligned end stays where the source puts it.
layout::TextRun WithShapedWordWidth(const layout::TextRun& source, WordPlan& plan) {
  if (std::abs(source.rotation) < kUprightDegrees || !source.source_geometry ||
      source.source_geometry->has_clip_rectangle || source.container_wrap || source.container_fill.present ||
      source.container_border.present || !source.rich_text_spans.empty() || HasLineControl(source.text) ||
      !layout::NeedsComplexShaping(source.text) || !(source.font_size > 0.0) || !std::isfinite(source.width)) {
    return source;
  }
  const double text = std::max({MeasureWordTextWidth(MetricsCacheOf(plan), source), source.width, 0.0});
  const double grow = text + RendererSlack(text, source.font_size) - source.width;
  if (!(grow > 0.0) || !std::isfinite(grow)) return source;
  layout::TextRun run = source;
  run.width = source.width + grow;
  // A quarter-turned box is written upright with its text set vertically,
  // and there the renderer sets the line from the box's start whatever its
  // alignment: the box grows past the text's end, the text keeps its start.
  const double turn = std::remainder(source.rotation, 360.0);
  if (std::abs(std::abs(turn) - 90.0) < kUprightDegrees) return run;
  const double a = source.rotation * std::numbers::pi / 180.0;
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>(*source.source_geometry);
  geometry->origin[0] -= grow * std::cos(a);
  geometry->origin[1] -= grow * std::sin(a);
  run.source_geometry = std::move(geometry);
  return run;
}

}  // namespace

double GetTextBoxItemHeight(const TextBoxItem& item) {
  return item.unrotated_width ? *item.unrotated_width : EstimateRunBoxHeight(item.run);
}

TextBoxItem PlanPositionedTextBoxRun(const layout::TextRun& source, WordPlan& plan) {
  TextBoxItem item;
  static_cast<RunTextBox&>(item) = PlanRunTextBox(WithShapedWordWidth(source, plan));
  auto& run = item.run;
  const auto& geometry = source.source_geometry;
  const bool upright = std::abs(source.rotation) < kUprightDegrees;
  if (!WordState(source).stage_flags[1] && geometry && geometry->has_clip_rectangle && upright) {
    item.clipped = true;
    const auto& clip = geometry->clip_rectangle;  // left, top, right, bottom
    const double height = EstimateRunBoxHeight(run);
    // A clip edge beyond the text hid nothing in the source, so there the
    // box takes the slack a renderer with wider advances needs rather than
    // clip the text's tail; one within a little of the text's advance only
    // trims side bearing. The far edges (right, bottom) of a clip that cuts
    // the text keep cutting it. The near edges (left, top) cannot: cutting
    // there would start the text before the box with a negative inset, and a
    // renderer that takes insets below zero as zero draws the text that much
    // further in and clips its tail or its lower half instead. There the box
    // starts at the text, which shows a little more of it than the source.
    layout::TextRun widened = run;
    AddSlackAwayFromAlignment(widened, RendererSlack(source.width, run.font_size));
    const double bearing = std::isfinite(run.font_size) ? 0.15 * std::max(run.font_size, 0.0) : 0.0;
    const double left = std::min(run.left, widened.left);
    const double top = run.top;
    const double run_right = run.left + run.width;
    const double right = clip[2] < run_right - bearing ? clip[2] : std::max(run_right, widened.left + widened.width);
    const double bottom = std::min(clip[3], run.top + height);
    // Text the clip hid entirely in the source stays hidden, slack or not.
    const bool hidden = std::min(clip[2], run_right) <= std::max(clip[0], run.left);
    if (hidden || right <= std::max(left, clip[0]) || std::max(top, clip[1]) >= bottom) {
      item.fully_clipped = true;
      return item;
    }
    run.left = left;
    run.top = top;
    run.width = right - left;
    run.height = item.box_height = bottom - top;
  } else {
    item.box_height = item.unrotated_width ? *item.unrotated_width : EstimateRunBoxHeight(run);
  }

  const double w0 = source.width;
  if (geometry && !geometry->actual_text && upright && !WordState(source).stage_flags[0] &&
      !source.container_wrap && source.rich_text_spans.empty() && !HasLineControl(source.text) && w0 > 0.0 &&
      w0 <= 1584.0) {
    const auto group = AddWidthGroup(plan, w0, source.left);
    item.natural_run = BuildNaturalTextRun(source, source.text, w0, group, 0.0, plan, false, true,
                                           std::nullopt);
    SolvePendingWidthGroups(plan);
  }
  return item;
}

}  // namespace nxpdf::docx
