/*
 * Fits the whole-percent character scale that sets a plain run in Word as wide as its glyphs were
 * in the source. FitSourceGlyphScale first admits the run, then recovers each glyph's own advance
 * from the source offsets, checks their sum against the geometry's total and turns the ratio of
 * source to target sums into a percent. Every refusal on the way returns a default result with its
 * valid flag still false, so a caller must read that flag before the numbers.
 */
#include "docx/measure/source_glyph_scale.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "docx/fonts/run_word_state.h"
#include "docx/measure/word_spacing.h"
#include "layout/analysis/source_text.h"

namespace nxpdf::docx {

namespace {

// Tolerance of sums that must agree with the source's own total.
double SumTolerance(double total) { return std::max(total, 1.0) * std::ldexp(1.0, -20); }

bool PositiveFinite(double value) { return std::isfinite(value) && value > 0.0; }

// Whether the run is plain enough for its source advances to be compared
// with one Word advance per code point.
bool IsPlainSourceRun(const layout::TextRun& run, std::string_view text) {
  const auto* geometry = run.source_geometry.get();
  if (geometry == nullptr || geometry->actual_text || geometry->inexact ||
      geometry->has_clip_rectangle)
    return false;
  if (text.empty() || text != run.text) return false;
  // Effect layers and substituted faces are painted apart from the glyphs.
  if (WordState(run).effect_flags[0] || WordState(run).effect_flags[3] ||
      WordState(run).word_font_settled)
    return false;
  // The recorded source text must belong to the very geometry the run carries; otherwise the
  // offsets read later could describe other glyphs.
  if (!run.source_text || run.source_text->text != text || run.source_text->geometry != run.source_geometry)
    return false;
  if (!run.rich_text_spans.empty() || run.vertical_align != 0) return false;
  if (!std::isfinite(run.rotation) || std::fabs(run.rotation) > 0.01) return false;
  if (text.find_first_of("\r\n\t") != std::string_view::npos || layout::NeedsComplexShaping(text)) return false;
  return true;
}

}  // namespace

std::optional<double> RatioOfAdvanceSums(std::span<const double> source, std::span<const double> target) {
  if (source.size() != target.size()) return std::nullopt;
  double source_sum = 0.0;
  double target_sum = 0.0;
  for (double value : source) source_sum += value;
  for (double value : target) target_sum += value;
  // Two empty lists also end here with 1, and the division below never meets a zero divisor.
  if (source_sum == 0.0 || target_sum == 0.0) return 1.0;
  return source_sum / target_sum;
}

std::optional<std::int32_t> SpacingPointsToTwips(double points) {
  if (!std::isfinite(points)) return std::nullopt;
  // The nudge keeps a value just under a whole twip from dropping to the one below: 0.0499 gives
  // 0.0504 x 20 = 1.008, so 1. Floor takes negatives downward: -0.03 gives -0.59, so -1.
  const double twips = std::floor((points + 0.0005) * 20.0);
  if (!(twips >= -31680.0 && twips <= 31680.0)) return std::nullopt;
  return static_cast<std::int32_t>(twips);
}

std::optional<std::int32_t> ClampScalePercent(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  // Clamping comes before the cast so that the value fits the integer; 89.6 becomes 89 and 0.4
  // becomes 1.
  return static_cast<std::int32_t>(std::clamp(value, 1.0, 600.0));
}

SourceGlyphScaleFit FitSourceGlyphScale(const layout::TextRun& run, std::string_view text,
                                        std::span<const double> target_advances, double spacing) {
  SourceGlyphScaleFit fit;
  if (!IsPlainSourceRun(run, text)) return fit;
  const auto& geometry = *run.source_geometry;
  const std::uint64_t n = layout::CountUtf8CodePoints(text);
  const auto& offsets = geometry.glyph_offsets;
  // One offset and one target advance per code point is what lets the loop below index both lists
  // by i.
  if (n != geometry.glyph_count || n != target_advances.size() || n != offsets.size()) return fit;
  if (!geometry.character_spacing || !geometry.last_glyph_width) return fit;
  if (!PositiveFinite(geometry.effective_font_size)) return fit;
  if (!PositiveFinite(run.font_size) || !PositiveFinite(run.source_horizontal_scale) ||
      !PositiveFinite(geometry.glyph_width_sum))
    return fit;
  const double character_spacing = *geometry.character_spacing;
  if (!std::isfinite(character_spacing)) return fit;
  if (!std::isfinite(offsets[0]) || std::fabs(offsets[0]) > 1e-9) return fit;

  const double word_size = WordHalfPointSize(run.font_size);
  const double source_em = geometry.effective_font_size * run.source_horizontal_scale;
  if (!PositiveFinite(source_em)) return fit;

  std::vector<double> source_em_advances(n);
  std::vector<double> target_em_advances(n);
  double source_sum = 0.0;
  double target_sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    double advance = *geometry.last_glyph_width;
    if (i + 1 < n) {
      if (!std::isfinite(offsets[i + 1]) || offsets[i + 1] < offsets[i]) return fit;
      // An offset step includes the uniform spacing, which is taken out here. Offsets 0, 6, 11
      // with spacing 1 and a last width of 4 give advances 5, 4 and 4.
      advance = offsets[i + 1] - offsets[i] - character_spacing;
    }
    const double target = target_advances[i];
    if (!std::isfinite(advance) || advance < 0.0 || !std::isfinite(target) || target < 0.0) return fit;
    source_sum += advance;
    target_sum += target;
    source_em_advances[i] = advance / source_em;
    target_em_advances[i] = target / word_size;
  }
  const double total = geometry.glyph_width_sum;
  if (!std::isfinite(source_sum) || !std::isfinite(target_sum) || !(target_sum > 0.0)) return fit;
  if (std::fabs(source_sum - total) > SumTolerance(total)) return fit;

  const auto ratio = RatioOfAdvanceSums(source_em_advances, target_em_advances);
  const auto spacing_twips = SpacingPointsToTwips(spacing);
  if (!ratio || !spacing_twips || !(*ratio > 0.0)) return fit;

  // The sizes and the source scale cancel, leaving 100 x source_sum / target_sum: 45 points over
  // 50 gives 90.
  double percent = (geometry.effective_font_size / word_size) * run.source_horizontal_scale * 100.0 * *ratio;
  // The distance to the nearest percent is judged as a width in points: 89.6 on a 50 point target
  // misses by 0.2, far over the tolerance, so it is later truncated to 89.
  const double nearest = std::round(percent);
  // A whole percent that misses the source width by less than the sums'
  // own tolerance is the scale the source meant; rounding noise of the
  // ratio must not truncate 90 to 89.
  if (std::isfinite(percent) && std::isfinite(nearest) &&
      std::fabs(percent - nearest) * target_sum / 100.0 <= SumTolerance(total))
    percent = nearest;
  const auto scale = ClampScalePercent(percent);
  if (!scale) return fit;
  // Restates the percent relative to the unrounded run size: 90 at Word size 10.5 for a 10.4 point
  // run gives about 0.909.
  const double effective = *scale * word_size / (run.font_size * 100.0);
  if (!PositiveFinite(effective)) return fit;

  fit.advance_ratio = *ratio;
  fit.horizontal_scale = run.source_horizontal_scale;
  fit.size_ratio = geometry.effective_font_size / word_size;
  fit.scale = *scale;
  fit.spacing = *spacing_twips;
  fit.effective_horizontal_scale = effective;
  fit.valid = true;
  return fit;
}

}  // namespace nxpdf::docx
