#include "docx/planning/natural/run_text_box.h"

#include <algorithm>
#include <cmath>

#include "docx/fonts/run_word_state.h"

namespace nxpdf::docx {

double GetTextBoxItemHeight(const TextBoxItem& item) {
  return item.unrotated_width ? *item.unrotated_width : EstimateRunBoxHeight(item.run);
}

TextBoxItem PlanPositionedTextBoxRun(const layout::TextRun& source, WordPlan& plan) {
  TextBoxItem item;
  static_cast<RunTextBox&>(item) = PlanRunTextBox(source);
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
