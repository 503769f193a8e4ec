/*
 * Turns target font advances into per-character spacing, and word gaps into space widths, so that
 * the written text keeps the source layout. MeasureRunScalarAdvances checks the run and then takes
 * one of two paths: modes 0 to 2 add a uniform spacing and optionally widen spaces, while mode 3
 * follows the source glyph positions one by one. The gap functions build on each other:
 * WordGapSpaceAdvance asks FitWordGapSpacing, which falls back to GapSpaceAdvance when an exact
 * fit cannot be shown. Corrections are mostly rounded as running totals, so rounding errors do not
 * add up along a run. In mode 3 what rounding leaves over is returned as a residual, which the
 * next measurement can take in.
 */
#include "docx/measure/run_scalar_advances.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "docx/fonts/run_word_state.h"
#include "docx/measure/word_spacing.h"
#include "layout/analysis/source_text.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::docx {

namespace {

// Rounding to 1/20 pt is off by at most 0.025; the small excess lets a value exactly on that bound
// pass despite floating-point noise.
constexpr double kResidualLimit = 0.0250001;

double Round20(double value) { return std::round(value * 20.0) / 20.0; }

// The widest gap still treated as a space: 30 pt at size 10, but 24 pt at size 6, where three
// times the size would give 18.
double GapLimit(double size) { return std::max(3.0 * size, 24.0); }

// The scalars of the text, or none when a sequence runs past its end.
std::optional<std::vector<std::uint32_t>> Scalars(std::string_view text) {
  std::vector<std::uint32_t> scalars;
  bool cut = false;
  // The sequence length comes from the lead byte, so a lead of 0xE2 with two bytes left needs
  // three and counts as cut. The assignment inside the return sets the flag and yields false in
  // one step.
  ForEachLeadScalar(text, [&](std::uint32_t scalar, std::size_t offset) {
    const auto lead = static_cast<unsigned char>(text[offset]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (offset + length > text.size()) return !(cut = true);
    scalars.push_back(scalar);
    return true;
  });
  if (cut) return std::nullopt;
  return scalars;
}

bool StartsWithSpace(const layout::TextRun& run) {
  const std::string text = NormalizeRunWordText(run);
  return !text.empty() && text.front() == ' ';
}

bool EndsWithSpace(const layout::TextRun& run) {
  const std::string text = NormalizeRunWordText(run);
  return !text.empty() && text.back() == ' ';
}

bool KeyMatchesGapRun(const NaturalBudget& budget, std::optional<std::uint64_t> key) {
  return budget.gap_run && key && *key == *budget.gap_run;
}

// In mode 2 the planned space counts only when a target space advance is bound to the run; mode 3
// takes it regardless.
bool TakesPlannedSpace(const layout::TextRun& run, std::int32_t mode) {
  return mode == 3 || (mode == 2 && WordState(run).bound_target_space_advance.has_value());
}

// Modes 0 to 2. The caller has already made sure that the scalars are not empty and match the
// planned advances one to one; the indexing and the back() calls below rely on it.
std::optional<ScalarAdvances> MeasureWithSpacing(const layout::TextRun& run,
                                                 const layout::TextRun* previous,
                                                 const layout::TextRun* next,
                                                 bool use_source_spaces, std::int32_t mode,
                                                 const std::vector<std::uint32_t>& scalars,
                                                 double scale, bool valid_positions) {
  const auto& planned = *WordState(run).target_advances;
  const std::size_t n = scalars.size();
  const double size = run.font_size;
  const double carried = CarriedCharacterSpacing(run, mode);
  const auto* geometry = run.source_geometry.get();
  ScalarAdvances result;
  for (std::size_t i = 0; i < n; ++i) {
    const double m = scale * planned[i];
    if (!std::isfinite(m) || m < 0.0) return std::nullopt;
    double spacing = 0.0;
    // Each letter gets the difference of two rounded totals, not a rounded share. With 0.03
    // carried, the totals round to 0.05, 0.05, 0.10, 0.10, so the letters get 0.05, 0, 0.05, 0;
    // rounding 0.03 on its own would give 0.05 every time.
    if (scalars[i] != ' ') {
      spacing = Round20(Round20(static_cast<double>(i + 1) * carried) -
                        Round20(static_cast<double>(i) * carried));
    } else if (valid_positions && use_source_spaces) {
      const auto& positions = geometry->glyph_offsets;
      // The source width of this space: the step to the next glyph, or the last glyph's own width
      // when nothing follows in the run.
      double w = i + 1 < n ? positions[i + 1] - positions[i] : *geometry->last_glyph_width;
      auto add_gap = [&](double gap) {
        // Overlaps up to 0.05 pt are tolerated; a gap outside the range is ignored and the space
        // keeps the width from its glyph positions.
        if (std::isfinite(gap) && gap >= -0.05 && gap <= GapLimit(size)) w += gap;
      };
      // A space at the edge of the run also absorbs the empty room towards its neighbour, unless
      // the neighbour has a space of its own there.
      if (i == 0 && previous != nullptr && layout::RunsShareBaseline(*previous, run) &&
          !EndsWithSpace(*previous))
        add_gap(run.left - (previous->left + previous->width));
      if (i + 1 == n && next != nullptr && layout::RunsShareBaseline(run, *next) &&
          !StartsWithSpace(*next))
        add_gap(next->left - (run.left + run.width));
      // At size 10 with a target space of 2.5, a source width of 3.12 gives 0.62, rounded to 0.6,
      // so the space becomes 3.1. Widths below a tenth of the size or above the gap limit leave
      // the target space as it is.
      if (std::isfinite(w) && w >= 0.1 * size && w <= GapLimit(size)) spacing += Round20(w - m);
    }
    const double advance = m + spacing;
    if (!std::isfinite(advance) || advance < 0.0) return std::nullopt;
    result.spacing.push_back(spacing);
    result.advances.push_back(advance);
  }
  // Changes both lists together, since an advance must stay the scaled target advance plus its
  // spacing.
  auto add_to_last = [&](double extra) {
    result.spacing.back() += extra;
    result.advances.back() += extra;
  };
  // With source spaces on, the loop above can already have worked the following gap into a final
  // space, so this adjustment is for the other case.
  if (!use_source_spaces) {
    if (auto adjustment = ComputeTrailingSpaceAdjustment(run, next)) add_to_last(*adjustment);
  }
  const bool ends_with_space = scalars.back() == ' ';
  // A gap that reaches the smaller of the two thresholds but is not judged a word gap has no space
  // to fill it, so the last letter is widened instead.
  if (next != nullptr) {
    const double gap = next->left - run.left - run.width;
    if (!ends_with_space && !StartsWithSpace(*next) &&
        gap >= std::min(EstimateWordGapThreshold(run), EstimateWordGapThreshold(*next)) &&
        !IsWordGapBetweenRuns(run, *next, gap))
      add_to_last(FitSpaceAdvanceToGap(*next, gap, use_source_spaces, std::nullopt));
  } else if (mode == 2 && !ends_with_space) {
    // The paragraph range ends here: Word prints no spacing after its last
    // character.
    add_to_last(-result.spacing.back());
  }
  return result;
}

// Mode 3. Compares the running source width with the running target width and gives each scalar
// the change in their rounded difference. The caller must have validated the glyph positions
// first.
std::optional<ScalarAdvances> MeasureSourcePositions(const layout::TextRun& run,
                                                     const layout::TextRun* next,
                                                     bool trailing_spacing, double residual,
                                                     const std::vector<std::uint32_t>& scalars,
                                                     double scale) {
  // Checked at Word's size: the spacings below take back what rounding the
  // size to half points adds to each letter.
  if (!VerifyRunTargetAdvances(run, true) || !std::isfinite(residual) ||
      std::fabs(residual) > kResidualLimit)
    return std::nullopt;
  const auto& planned = *WordState(run).target_advances;
  const std::size_t n = scalars.size();
  ScalarAdvances result;
  // An optical cell is accepted only as a single scalar with no run after it; it gets no spacing
  // and hands the incoming residual on unchanged.
  if (WordState(run).optical_cell) {
    if (n != 1 || next != nullptr) return std::nullopt;
    result.spacing = {0.0};
    result.advances = {scale * planned[0]};
    result.residual = residual;
    return result;
  }
  const auto& geometry = *run.source_geometry;
  const auto& positions = geometry.glyph_offsets;
  const double uniform = *geometry.character_spacing;
  double source_total = 0.0;
  double target_total = 0.0;
  double previous_t = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const bool last = i + 1 == n;
    double u = 0.0;
    // A correction larger than half the font size is taken as a mismatch, not as spacing. Before
    // another run the larger of the two sizes sets the limit, as the last scalar may have to reach
    // into that run's room.
    double limit = 0.5 * run.font_size;
    if (!last) {
      u = positions[i + 1] - positions[i];
    } else {
      u = *geometry.last_glyph_width;
      if (next != nullptr) {
        limit = 0.5 * std::max(run.font_size, next->font_size);
        if (layout::RunsShareBaseline(run, *next)) {
          // At a real word gap a separate space fills the room, so the last scalar takes just the
          // uniform spacing, the same amount FitWordGapSpacing deducts from the gap. In the other
          // cases it stretches to the next run's left edge.
          const double gap = next->left - run.left - run.width;
          if (scalars.back() == ' ' || StartsWithSpace(*next) || !IsWordGapBetweenRuns(run, *next, gap))
            u = next->left - run.left - positions[i];  // the scalar reaches the next run
          else
            u += uniform;
        }
      } else if (trailing_spacing) {
        u += uniform;
      }
    }
    const double m = scale * planned[i];
    if (!std::isfinite(m) || m < 0.0 || !std::isfinite(u) || u < 0.0) return std::nullopt;
    source_total += u;
    target_total += m;
    // The total is rounded, not the single step. With source steps of 5.03 against target advances
    // of 5.0 and no residual, the totals 0.03 and 0.06 both round to 0.05, so the spacings are
    // 0.05 and 0.
    const double t = Round20(source_total + residual - target_total);
    const double spacing = t - previous_t;
    if (std::fabs(spacing) > limit || spacing + m < 0.0) return std::nullopt;
    result.spacing.push_back(spacing);
    result.advances.push_back(m + spacing);
    previous_t = t;
  }
  // What the last rounding could not express; 0.01 in a run whose total correction of 0.06 was
  // rounded to 0.05.
  result.residual = source_total + residual - target_total - previous_t;
  return result;
}

}  // namespace

// Mode 0 and unknown modes carry nothing. The advances have to be verified before the source
// geometry is dereferenced.
double CarriedCharacterSpacing(const layout::TextRun& run, std::int32_t mode) {
  if (mode < 1 || mode > 3) return 0.0;
  // Source positions (mode 3) correct every letter, so they only need the
  // planned advances to be the target font's at the half-point size Word
  // holds the run in; modes 1 and 2 write the spacing as it stands, so the
  // advances must match the source's without that rescaling.
  if (!VerifyRunTargetAdvances(run, mode == 3)) return 0.0;
  const double spacing = *run.source_geometry->character_spacing;
  // Mode 1 keeps -0.2 but turns 0.3 into 0.
  if (mode == 1) return spacing < 0.0 ? spacing : 0.0;
  return spacing;
}

std::optional<double> PlannedSpaceAdvance(const layout::TextRun& run) {
  if (!std::isfinite(run.font_size) || !(run.font_size > 0.0) ||
      !std::isfinite(run.source_horizontal_scale) || !(run.source_horizontal_scale > 0.0))
    return std::nullopt;
  const RunWordState& state = WordState(run);
  // A bound advance is used as it stands, without the font size. Otherwise the size is rounded to
  // half points, at least 0.5: 10.3 becomes 10.5, and at 0.25 per point the space is 2.625 before
  // the character scale.
  const double base = state.bound_target_space_advance
                          ? *state.bound_target_space_advance
                          : std::max(std::round(2.0 * run.font_size) * 0.5, 0.5) * state.target_space_advance_per_point;
  const double advance = ComputeRunCharacterScale(run) * base;
  if (!std::isfinite(advance) || !(advance > 0.0)) return std::nullopt;
  return advance;
}

double GapSpaceAdvance(const layout::TextRun& run, const layout::TextRun* previous, double gap,
                       const NaturalBudget& budget, std::optional<std::uint64_t> key) {
  if (previous != nullptr) {
    // Taken as a difference of rounded totals, like the last letter's spacing in
    // MeasureWithSpacing, so that letter and space together still fill the gap. For four
    // characters at 0.1 it is 0.4 - 0.3, and a gap of 3.0 shrinks to 2.9.
    const double s = CarriedCharacterSpacing(*previous, budget.spacing_mode);
    const auto n =
        static_cast<double>(layout::CountUtf8CodePoints(NormalizeRunWordText(*previous)));
    // The spacing share of the previous run's last scalar already covers
    // part of the gap.
    if (n > 0.0) gap -= Round20(n * s) - Round20((n - 1.0) * s);
  }
  // The budget shortens a single gap, so without a matching key nothing is added.
  const double extra = KeyMatchesGapRun(budget, key) ? budget.gap_extra : 0.0;
  std::optional<double> planned;
  if (TakesPlannedSpace(run, budget.spacing_mode)) planned = PlannedSpaceAdvance(run);
  return FitSpaceAdvanceToGap(run, gap, budget.wide_gaps, planned) + extra;
}

// Returns a usable advance in either case. The result is marked exact only in mode 3, after both
// runs, the gap and the budget have passed every check below; otherwise the residual is 0 and the
// incoming one is not used.
WordGapFit FitWordGapSpacing(const layout::TextRun& run, const layout::TextRun* previous, double gap,
                             const NaturalBudget& budget, std::optional<std::uint64_t> key,
                             double residual) {
  const std::optional<double> planned = PlannedSpaceAdvance(run);
  const double d = planned && TakesPlannedSpace(run, budget.spacing_mode)
                       ? *planned
                       : EstimateRunSpaceAdvance(run);
  const double e = GapSpaceAdvance(run, previous, gap, budget, key);
  // The fallback is computed up front so that each failed check can return it.
  const WordGapFit inexact{e - d, e, 0.0, false};

  const double size = run.font_size;
  const double extra = budget.gap_extra;
  if (budget.spacing_mode != 3 || previous == nullptr || !WordState(run).bound_target_space_advance || !planned ||
      !std::isfinite(d) || !(d > 0.0))
    return inexact;
  if (!std::isfinite(gap) || gap < 0.0 || gap > GapLimit(size)) return inexact;
  if (!std::isfinite(residual) || std::fabs(residual) > kResidualLimit) return inexact;
  // The shortening may be at most three steps of 1/20 pt, with a little room for floating-point
  // noise.
  if (!std::isfinite(extra) || extra < -0.15000001 || extra > 0.0) return inexact;
  // The next two checks refuse an exact fit when it cannot be told whether this gap is the one the
  // budget names.
  if (extra != 0.0 && (!budget.gap_run || !key)) return inexact;
  if (extra == 0.0 && budget.gap_run && !key) return inexact;
  if (!VerifyRunTargetAdvances(*previous, true) || !VerifyRunTargetAdvances(run, true))
    return inexact;
  if (!layout::RunsShareBaseline(*previous, run) || EndsWithSpace(*previous) || StartsWithSpace(run))
    return inexact;
  if (!IsWordGapBetweenRuns(*previous, run, gap)) return inexact;

  const auto& p = *previous->source_geometry;
  const auto& r = *run.source_geometry;
  // The fit mixes the runs' boxes with their source geometry, so the two must agree to within half
  // a rounding step.
  if (std::fabs(p.origin[0] - previous->left) > 0.025 || std::fabs(r.origin[0] - run.left) > 0.025 ||
      std::fabs(p.extent - previous->width) > 0.025 ||
      std::fabs(gap - (run.left - previous->left - previous->width)) > 0.025)
    return inexact;
  const double m = KeyMatchesGapRun(budget, key) ? extra : 0.0;
  // The room left for the space once the previous run's last letter has taken its spacing. A
  // shortened gap must not fall more than 0.025 below the planned space.
  double a = gap - *p.character_spacing + m;
  if (!std::isfinite(a) || a < 0.0 || a > GapLimit(size) || (m < 0.0 && a < d - 0.025))
    return inexact;
  a += residual;
  // The spacing is counted in whole twentieths on top of the planned space. With a planned 2.5 and
  // a wanted 3.08, 11.6 rounds to 12, giving 0.6 of spacing, an advance of 3.1 and a residual of
  // -0.02.
  const double t = std::round((a - d) * 20.0);
  const double u = t / 20.0 + d;
  if (!std::isfinite(u) || u < 0.0) return inexact;
  const double left_over = a - u;
  // Written as a negated comparison so that a NaN also ends in the inexact result.
  if (!(std::fabs(left_over) <= kResidualLimit)) return inexact;
  return {t / 20.0, u, left_over, true};
}

// For callers without a residual to carry: it passes 0 in and drops the one that comes out.
double WordGapSpaceAdvance(const layout::TextRun& run, const layout::TextRun* previous, double gap,
                           const NaturalBudget& budget, std::optional<std::uint64_t> key) {
  return FitWordGapSpacing(run, previous, gap, budget, key, 0.0).space_advance;
}

std::optional<ScalarAdvances> MeasureRunScalarAdvances(const layout::TextRun& run,
                                                       const layout::TextRun* previous,
                                                       const layout::TextRun* next,
                                                       bool use_source_spaces, std::int32_t mode,
                                                       bool trailing_spacing, double residual) {
  const std::string text = NormalizeRunWordText(run);
  const auto scalars = Scalars(text);
  // Both measuring paths index the planned advances by scalar, so the counts must agree exactly.
  if (!scalars || scalars->empty() || !WordState(run).target_advances ||
      WordState(run).target_advances->size() != scalars->size())
    return std::nullopt;
  if (!std::isfinite(run.font_size) || !(run.font_size > 0.0) ||
      !std::isfinite(run.source_horizontal_scale) || !(run.source_horizontal_scale > 0.0))
    return std::nullopt;
  const double scale = ComputeRunCharacterScale(run);
  const bool valid_positions = ValidateRunGlyphPositions(run, scalars->size());
  // Invalid positions do not stop modes 0 to 2, where spaces then keep their target width. Mode 3
  // cannot work without them, and any other mode gives none.
  if (mode >= 0 && mode <= 2)
    return MeasureWithSpacing(run, previous, next, use_source_spaces, mode, *scalars, scale,
                              valid_positions);
  if (mode == 3 && valid_positions)
    return MeasureSourcePositions(run, next, trailing_spacing, residual, *scalars, scale);
  return std::nullopt;
}

}  // namespace nxpdf::docx
