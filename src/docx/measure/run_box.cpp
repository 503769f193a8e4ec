#include "docx/measure/run_box.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "docx/fonts/run_word_state.h"
#include "docx/measure/word_spacing.h"
#include "layout/analysis/source_text.h"

namespace nxpdf::docx {

namespace {

bool HasBoxDecoration(const layout::TextRun& run) {
  return run.container_wrap || run.container_fill.present ||
         run.container_border.present;
}

bool HasAscentFraction(const layout::TextRun& run) {
  const auto& m = run.font_metrics;
  if (!m.ascent || !m.descent) return false;
  const double sum = *m.ascent + *m.descent;
  return std::isfinite(sum) && sum > 0.0;
}

}  // namespace

bool MirroredLeftRight(const layout::TextRun& run) {
  if (!run.source_geometry || !(std::abs(std::remainder(run.rotation, 360.0)) > 180.0 - kUprightDegrees))
    return false;
  const auto& x = run.source_geometry->x_axis;  // layout space: y grows downwards
  const auto& y = run.source_geometry->y_axis;
  return x[0] < 0.0 && y[1] < 0.0 && std::abs(x[1]) <= 1e-6 * -x[0] && std::abs(y[0]) <= 1e-6 * -y[1];
}

bool HasLineControl(std::string_view text) {
  return text.find_first_of("\r\n\t") != std::string_view::npos;
}

double RendererSlack(double width, double size) {
  if (!std::isfinite(width) || !std::isfinite(size)) return 0.0;
  if (!(size > 0.0)) return 0.0;
  // Word writes the size in half points; a size rounded up widens every
  // advance by as much.
  const double growth = 1.03 * std::max(WordHalfPointSize(size) / size, 1.0) - 1.0;
  const double slack = growth * std::max(width, 0.0) + size;
  // Up to whole half points, past the noise of the product (0.03 x 100 is
  // not exactly 3).
  return std::ceil(2.0 * std::min(slack, 1e6) - 1e-6) * 0.5;
}

void AddSlackAwayFromAlignment(layout::TextRun& run, double slack) {
  if (!(slack > 0.0)) return;
  switch (run.alignment) {
    case 1:  // centred: half on each side keeps the centre
      run.left -= 0.5 * slack;
      run.width += slack;
      break;
    case 2:  // right-aligned: the box grows leftwards, the text keeps its right edge
      run.left -= slack;
      run.width += slack;
      break;
    default:
      run.width += slack;
  }
}

double EstimateRunBoxHeight(const layout::TextRun& run) {
  const bool visible_fill = run.container_fill.present && run.container_fill.opacity > 0.0;
  const bool visible_border = run.container_border.present &&
                              run.container_border.opacity > 0.0 && run.container_border.width > 0.0;
  if (visible_fill || visible_border) return run.height;
  double size = std::max(run.font_size, 0.0);
  for (const auto& span : run.rich_text_spans) size = std::max(size, span.font_size);
  const double h = std::max(run.container_insets[1], 0.0) + 1.5 * size +
                   std::max(run.container_insets[3], 0.0);
  return std::max(h, run.height) + 0.5;
}

RunTextBox PlanRunTextBox(const layout::TextRun& source) {
  RunTextBox box;
  box.run = source;
  auto& run = box.run;
  // Word cannot mirror glyphs: a left-right mirrored line becomes upright
  // text over the same span, read in the order it is drawn. Turned about by
  // half a turn instead, its words would stand on their heads, or read
  // backwards when each is a box of its own.
  if (MirroredLeftRight(run)) {
    const double span = std::max(run.source_geometry->extent, 0.0);
    run.rotation = 0.0;
    run.left = run.source_geometry->origin[0] - span;
    run.width = std::max(run.width, span);
  }
  const bool rotated = std::abs(run.rotation) >= kUprightDegrees;
  // The writer sets the box's one line in an exact line of 1.5 em with its
  // baseline at 0.8 of it, with or without Word metrics for the font: left
  // where it is, a run of a font without them (one the package does not
  // embed and the system lacks) stood 0.38 em low, and a clip at its
  // descenders cut the lower part of every letter.
  if (WordState(run).stage_flags[0] || !run.rich_text_spans.empty() || run.paragraph_format.line_rule == 2)
    return box;
  // A box that paints its own border or fill (a form field) stands where its
  // rectangle is: moving it for a font without metrics would move the frame
  // off the field it draws.
  if (!HasAscentFraction(run) && HasBoxDecoration(run)) return box;
  if (rotated && (!HasAscentFraction(run) || !run.source_geometry || HasBoxDecoration(run))) return box;

  const double size = run.font_size;
  const double rule_height = run.paragraph_format.line_rule == 1 ? run.paragraph_format.line_value : 0.0;
  const double line = static_cast<double>(std::llround(20.0 * std::max(1.5 * size, rule_height))) / 20.0;
  const double baseline = 0.8 * line;

  const double overhang = std::max(-run.font_metrics.bbox_left, 0.0) * size * run.source_horizontal_scale;
  run.left -= overhang;
  run.width += overhang;
  run.container_insets[0] += overhang;

  // A box without a clip, fill or border paints nothing of its own, so room
  // beyond the text changes nothing a reader sees but the text's tail.
  const bool unbounded = run.source_geometry && !run.source_geometry->has_clip_rectangle &&
                         !HasBoxDecoration(run) && std::isfinite(size) && size > 0.0;
  const bool plain = unbounded && run.alignment == 0;
  if (!rotated) {
    if (unbounded) AddSlackAwayFromAlignment(run, RendererSlack(source.width, size));
    run.top += layout::kBaselineToTopEm * size - baseline;
    return box;
  }
  const double source_width = source.width;
  if (plain && !HasLineControl(run.text) && std::isfinite(source_width) && source_width > 0.0 &&
      source_width <= 2147483647.0 / 20.0)
    box.width_twips = static_cast<std::int32_t>(std::max<long long>(1, std::llround(20.0 * source_width)));
  // A short run turned by -90 degrees becomes an upright box of vertical
  // text, exactly as tall as the source.
  const bool vertical = box.width_twips && std::ceil(2.0 * size) * 0.5 > source_width &&
                        std::abs(std::remainder(run.rotation, 360.0) + 90.0) < kUprightDegrees;
  // Any other turned box wraps its tail onto a hidden line as an upright
  // one does when the renderer's advances run wider. The room goes past the
  // text's end in the box's own frame: the placement below keeps the text's
  // start on the source origin whatever the box's width. Text the renderer
  // shapes may be set from the box's right edge (a right-to-left line is
  // written right-aligned), which room past the left-to-right end would
  // move: such a box keeps the source's width.
  if (plain && !vertical && !layout::NeedsComplexShaping(run.text))
    AddSlackAwayFromAlignment(run, RendererSlack(source_width, size));

  // Rotated box: place the unrotated box so that it turns about its centre
  // onto the source origin.
  const double a = run.rotation * std::numbers::pi / 180.0;
  const double w = std::max(run.width, 1.0);
  const double m = std::max(EstimateRunBoxHeight(run), 1.0);
  const double t = run.container_insets[1] + baseline - m / 2.0;
  const double ox = run.source_geometry->origin[0];
  const double oy = run.source_geometry->origin[1];
  const double li = run.container_insets[0];
  run.left = ox - ((li - w / 2.0) * std::cos(a) + w / 2.0 - t * std::sin(a));
  run.top = oy - ((li - w / 2.0) * std::sin(a) + m / 2.0 + t * std::cos(a));

  if (vertical) {
    run.left += (w - m) / 2.0;
    run.top += (m - w) / 2.0;
    run.width = m;
    run.height = w;
    run.rotation = 0.0;
    auto& in = run.container_insets;  // left, top, right, bottom
    in = {in[1], in[2], in[3], in[0]};
    box.vertical = true;
    box.unrotated_width = w;
  }
  return box;
}

}  // namespace nxpdf::docx
