/*
 * Turns the measured displacements of rendered lines into movements and line heights that a
 * planner can use. Vertical and horizontal corrections share one path: the paragraph is cut into
 * lines, each line is looked up in the feedback by its source key, the values must agree, and
 * their median is reversed and rounded against the grid steps of the fonts. No result means that
 * the paragraph could not be judged, while 0 points means that it was judged and stays. Line
 * heights take a separate path that edits the caller's block and paragraph directly.
 */
#include "docx/planning/feedback/line_corrections.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "docx/measure/paragraph_lines.h"

namespace nxpdf::docx {

namespace {

bool IsHorizontal(FeedbackAxis axis) { return axis == FeedbackAxis::kHorizontal; }

bool HasInk(std::string_view text) { return text.find_first_not_of(" \r\n\t") != std::string_view::npos; }

std::optional<LineCorrection> ComputeLineCorrection(const layout::Paragraph& paragraph,
                                                    const WordLayoutFeedback& feedback, GlyphMetricsCache& cache,
                                                    FeedbackAxis axis) {
  if (!paragraph.inline_objects.empty() || !paragraph.label_runs.empty()) return std::nullopt;
  std::vector<layout::Paragraph> lines = SplitParagraphIntoLines(paragraph, true);
  if (lines.empty()) lines.push_back(paragraph);
  LineCorrection correction;
  std::vector<double> observed;
  for (const layout::Paragraph& line : lines) {
    const std::optional<SourceLineKey> key = FindParagraphSourceText(line);
    if (!key) return std::nullopt;
    const std::optional<double> value =
        IsHorizontal(axis) ? FindHorizontalObservation(feedback, *key) : FindBaselineObservation(feedback, *key);
    if (!value) return std::nullopt;
    correction.keys.push_back(*key);
    observed.push_back(*value);
  }
  // One locked line holds the whole paragraph: it returns its keys with 0 points rather than no
  // result, so the caller still sees it as measured.
  if (IsHorizontal(axis) && std::any_of(correction.keys.begin(), correction.keys.end(),
                                        [&](const SourceLineKey& k) { return feedback.lock_x_keys.contains(k); })) {
    return correction;
  }
  std::sort(observed.begin(), observed.end());
  // Values may differ by half a twip (0.025 pt) at the most; beyond that no single movement suits
  // all lines. The negated test also refuses a NaN difference.
  if (!(observed.back() - observed.front() <= 0.02500001)) return std::nullopt;
  const std::optional<std::vector<double>> steps =
      CollectPositionGridSteps(paragraph, feedback, cache, axis, correction.keys);
  if (!steps) return std::nullopt;
  correction.points = QuantizeLineCorrection(observed[observed.size() / 2], *steps, correction.keys, feedback, axis);
  return correction;
}

}  // namespace

void ApplyLineHeightControl(double& top, double& height, layout::Paragraph& paragraph,
                            const WordLayoutFeedback& feedback, const EmbeddedFontStyleKeys& embedded,
                            SavedLineHeights& saved) {
  const std::optional<SourceLineKey> key = FindParagraphSourceText(paragraph);
  if (!key) return;
  const auto control = feedback.line_height_controls.find(*key);
  if (control == feedback.line_height_controls.end()) return;
  const double a = control->second / 20.0;
  const std::optional<double> f = ProveExactLineBox(paragraph.runs, 1.0);
  if (!f) return;
  const std::optional<double> m = ComputeMinimumExactLineHeight(paragraph, *f, embedded);
  if (!m) return;
  const double requested = std::round(a * 20.0);
  // The wanted height must lie between the ink minimum, rounded up to a twip, and the block
  // height, rounded down. With a minimum of 11.62 pt (233) and a height of 13.8 pt (276), 240
  // twips pass and 230 do not.
  if (!(std::ceil(*m * 20.0 - 1e-9) <= requested && requested <= std::floor(height * 20.0 + 1e-9))) return;
  saved.try_emplace(&paragraph, paragraph.line_height);
  // The baseline lies at top + height * f, so the top has to move before the height is
  // overwritten. From 14 pt to 12 pt with f = 0.8 it moves 1.6 pt, and 11.2 = 1.6 + 9.6.
  top += (height - a) * *f;
  height = a;
  paragraph.line_height = a;
}

std::optional<std::vector<double>> CollectPositionGridSteps(const layout::Paragraph& paragraph,
                                                            const WordLayoutFeedback& feedback,
                                                            GlyphMetricsCache& cache, FeedbackAxis axis,
                                                            const std::vector<SourceLineKey>& keys) {
  // No grids at all gives an empty list, which is a usable answer; a missing grid for one inked
  // run gives none and ends the correction.
  if (feedback.position_grids.empty()) return std::vector<double>{};
  std::vector<double> steps;
  for (const layout::TextRun& run : paragraph.runs) {
    if (!HasInk(run.text)) continue;
    const std::optional<WordFontContext> context = BuildWordFontContext(cache, run, 0);
    if (!context) return std::nullopt;
    const std::optional<double> step = FindPositionGrid(feedback, *context, IsHorizontal(axis));
    if (!step) return std::nullopt;
    if (std::find(steps.begin(), steps.end(), *step) == steps.end()) steps.push_back(*step);
  }
  if (steps.empty()) return std::nullopt;
  // Every step is kept if the line box policies are on and at least one key is not a legacy one;
  // otherwise the finest step stands for all the fonts.
  const bool every_step = feedback.explicit_line_box_policies &&
                          std::any_of(keys.begin(), keys.end(), [&](const SourceLineKey& k) {
                            return !feedback.legacy_position_keys.contains(k);
                          });
  if (every_step) return steps;
  return std::vector<double>{*std::min_element(steps.begin(), steps.end())};
}

double QuantizeLineCorrection(double median, const std::vector<double>& steps,
                              const std::vector<SourceLineKey>& keys, const WordLayoutFeedback& feedback,
                              FeedbackAxis axis) {
  // Displacements of up to half the finest step are left alone.
  const double b = steps.empty() ? 0.0 : *std::min_element(steps.begin(), steps.end()) / 2.0;
  // Whole twips, bounded so that the integer conversion is defined.
  std::int64_t c =
      std::fabs(median) <= b ? 0 : -static_cast<std::int64_t>(std::round(std::clamp(median * 20.0, -1e9, 1e9)));
  if (feedback.line_displacement_limits.empty()) return static_cast<double>(c) / 20.0;
  // Limits are tested at grid positions, so without a grid step nothing can be tested and the line
  // stays.
  if (b <= 0.0) return 0.0;
  double hi = 8.0;
  double lo = -8.0;
  for (const SourceLineKey& key : keys) {
    const auto limits = FindLineDisplacementLimits(feedback, key, IsHorizontal(axis));
    if (!limits) return 0.0;
    lo = std::max(lo, limits->first);
    hi = std::min(hi, limits->second);
  }
  // Both grid positions around the movement must lie within the limits, for each step. With s =
  // 0.75, a movement of 1.0 pt needs 0.75 and 1.5 to be allowed.
  const auto accepted = [&](std::int64_t twips) {
    const double points = static_cast<double>(twips) / 20.0;
    return std::all_of(steps.begin(), steps.end(), [&](double s) {
      return lo - 1e-8 <= std::floor(points / s + 1e-8) * s && hi + 1e-8 >= std::ceil(points / s - 1e-8) * s;
    });
  };
  // Beyond 8 pt no correction is accepted, so the walk towards 0 may start
  // there.
  c = std::clamp<std::int64_t>(c, -160, 160);
  while (c != 0 && !accepted(c)) c += c > 0 ? -1 : 1;
  return static_cast<double>(c) / 20.0;
}

std::optional<LineCorrection> ComputeBaselineCorrection(const layout::Paragraph& paragraph,
                                                        const WordLayoutFeedback& feedback,
                                                        GlyphMetricsCache& cache) {
  return ComputeLineCorrection(paragraph, feedback, cache, FeedbackAxis::kVertical);
}

std::optional<LineCorrection> ComputeHorizontalCorrection(const layout::Paragraph& paragraph,
                                                          const WordLayoutFeedback& feedback,
                                                          GlyphMetricsCache& cache) {
  return ComputeLineCorrection(paragraph, feedback, cache, FeedbackAxis::kHorizontal);
}

}  // namespace nxpdf::docx
