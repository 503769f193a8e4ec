/*
 * Plans a text box of fixed size for one source run: the box is cut to the run's clip rectangle
 * where that applies, and a plain upright run also gets a natural text run fitted to its source
 * width.
 */
#include "docx/planning/placement/run_text_box.h"

#include <algorithm>
#include <cmath>

namespace nxpdf::docx {

double GetTextBoxItemHeight(const TextBoxItem& item) {
  return item.unrotated_width ? *item.unrotated_width : EstimateRunBoxHeight(item.run);
}

TextBoxItem PlanFixedTextBoxRun(const layout::TextRun& source, WordPlan& plan) {
  TextBoxItem item;
  static_cast<RunTextBox&>(item) = PlanRunTextBox(source);
  auto& run = item.run;
  const auto& geometry = source.source_geometry;
  const bool upright = std::abs(source.rotation) < kUprightDegrees;
  if (source.stage_flags[1] == 0 && geometry && geometry->has_clip_rectangle && upright) {
    item.clipped = 1;
    const auto& clip = geometry->clip_rectangle;  // left, top, right, bottom
    const double height = EstimateRunBoxHeight(run);
    const double left = std::max(run.left, clip[0]);
    const double top = std::max(run.top, clip[1]);
    const double right = std::min(clip[2], run.left + run.width);
    const double bottom = std::min(clip[3], run.top + height);
    // Nothing of the run is visible, so it returns before the run's box is changed and before a
    // width group is added to the plan.
    if (right <= left || top >= bottom) {
      item.fully_clipped = 1;
      return item;
    }
    // Has to precede the new left and top. A run at 10 clipped at 15 gets 5 taken off its inset,
    // which offsets the shift of the box.
    run.container_insets[0] += run.left - left;
    run.container_insets[1] += run.top - top;
    run.left = left;
    run.top = top;
    run.width = right - left;
    run.height = item.box_height = bottom - top;
  } else {
    item.box_height = item.unrotated_width ? *item.unrotated_width : EstimateRunBoxHeight(run);
  }

  // The source width, not the clipped one, is what the natural run is fitted to.
  const double w0 = source.width;
  if (geometry && geometry->actual_text == 0 && upright && source.stage_flags[0] == 0 &&
      source.container_wrap == 0 && source.rich_text_spans.empty() && !HasLineControl(source.text) &&
      w0 > 0.0 && w0 <= 1584.0) {
    const auto group = AddWidthGroup(plan, w0, source.left);
    item.natural_run = BuildNaturalTextRun(source, source.text, w0, group, 0.0, plan, false, true,
                                           std::nullopt);
    // Comes last, once the group has been added and the run built against it.
    SolvePendingWidthGroups(plan);
  }
  return item;
}

}  // namespace nxpdf::docx
