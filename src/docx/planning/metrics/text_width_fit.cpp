/*
 * Chooses for each run of a line a character scale in percent and a spacing in twips, so that the
 * summed run widths come close to a target without exceeding it. SolveTextWidthFit fits the runs
 * from left to right, lets one run absorb what is left over, and hands the result to
 * RefineTextWidthFit, which changes one run or two neighbours per pass. They all judge a setting
 * by PredictFitCandidateWidth, which reads a measured response for a calibrated candidate and uses
 * a linear model for others. SolveProfiledTextWidthFit repeats the solve with samples that depend
 * on the neighbours' fits until the fits stop changing.
 */
#include "docx/planning/metrics/text_width_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "docx/measure/word_spacing.h"
#include "layout/analysis/source_text.h"

namespace nxpdf::docx {

namespace {

constexpr std::int32_t kMinScale = 1;
constexpr std::int32_t kMaxScale = 600;
// Twips are twentieths of a point, so the spacing stays within 1584 points either way.
constexpr std::int32_t kMinSpacing = -31680;
constexpr std::int32_t kMaxSpacing = 31680;
// Costs and errors closer than this count as equal, so rounding noise does not decide between two
// candidates.
constexpr double kTie = 1e-9;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kMaxDouble = std::numeric_limits<double>::max();
// No glyph may move by more than this when a search leaves the run's scale.
constexpr double kGlyphMove = 0.050000001;

// Takes 64 bits so that a caller can add an offset to a scale before clamping without overflow.
std::int32_t ClampScale(std::int64_t scale) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(scale, kMinScale, kMaxScale));
}

// The "must not exceed" slack of a target: one single-precision step.
double TargetSlack(double target) { return std::max(target, 1.0) * 0x1p-23; }

// floor(value) clamped to [low, high]; none when value is not finite.
std::optional<std::int32_t> FloorClamped(double value, std::int32_t low, std::int32_t high) {
  if (!std::isfinite(value)) return std::nullopt;
  // The clamp is done in double, before the cast, because converting a double outside the range of
  // int32 is undefined.
  return static_cast<std::int32_t>(std::clamp(std::floor(value), static_cast<double>(low),
                                              static_cast<double>(high)));
}

// Without single advances the average one stands in: 60 points over 12 characters gives 5. The
// character count must not be 0, which IsWellFormed checks.
double LargestAdvance(const WidthFitConstraint& c) {
  if (c.glyph_advances.empty()) return c.glyph_width / static_cast<double>(c.characters);
  return *std::max_element(c.glyph_advances.begin(), c.glyph_advances.end());
}

// One percent of scale moves a 5 point glyph by 0.05, which passes, and a 10 point glyph by 0.1,
// which does not. The tiny excess in kGlyphMove keeps rounding from refusing the first case.
bool MovesGlyphTooFar(const WidthFitConstraint& c, std::int32_t reference, std::int32_t scale) {
  return std::abs(reference - scale) * LargestAdvance(c) / 100.0 > kGlyphMove;
}

// Tests each glyph by itself, since a narrow one goes negative long before the run does. At scale
// 80 and spacing -100 a 6 point advance becomes 4.8 - 5 = -0.2 and fails.
bool KeepsAdvancesNonNegative(const WidthFitConstraint& c, std::int32_t scale, std::int32_t spacing) {
  return std::all_of(c.glyph_advances.begin(), c.glyph_advances.end(), [&](double advance) {
    return scale * advance / 100.0 + spacing / 20.0 >= 0.0;
  });
}

// The offset at which the run should start, where a target offset takes precedence over the source
// offset; none when the run has neither.
std::optional<double> AnchorOf(const WidthFitConstraint& c) {
  return c.target_offset ? c.target_offset : c.source_offset;
}

// The calibrated flag is part of the identity, because the same scale and spacing can have one
// width as measured and another by the model.
bool SameCandidate(const WidthFitCandidate& a, const WidthFitCandidate& b) {
  return a.scale_percent == b.scale_percent && a.spacing_twips == b.spacing_twips &&
         a.calibrated == b.calibrated;
}

// The ranking of one candidate against the best so far.
struct Ranked {
  // With these defaults an unset best loses to any candidate of ordinary finite error, so a search
  // needs no separate test for its first candidate.
  double distance = kMaxDouble;  // scale distance, 0 without preserve scale
  double cost = kMaxDouble;
  double error = kMaxDouble;
};

// Outside the tolerance the smaller error wins; once both are inside, the smaller change does.
// With a tolerance of 0.05, error 0.04 at cost 0.1 beats error 0.01 at cost 0.3, but error 0.2 at
// cost 0.1 loses to error 0.1 at cost 0.3.
bool IsBetter(const Ranked& candidate, const Ranked& best, double tolerance) {
  const bool inside = candidate.error <= tolerance;
  const bool best_inside = best.error <= tolerance;
  if (inside != best_inside) return inside;
  if (inside) {
    // An exact comparison is enough here, since distances are whole percents.
    if (candidate.distance != best.distance) return candidate.distance < best.distance;
    if (candidate.cost < best.cost - kTie) return true;
    if (std::abs(candidate.cost - best.cost) <= kTie) return candidate.error < best.error;
    return false;
  }
  if (candidate.error < best.error - kTie) return true;
  if (std::abs(candidate.error - best.error) <= kTie) return candidate.cost < best.cost;
  return false;
}

// The cost is in points: the width that the change of spacing adds or removes, plus that of the
// change of scale. For 10 characters 50 points wide, 2 twips and 3 percent away from the preferred
// setting cost 2 * 10 / 20 + 3 * 50 / 100 = 2.5.
Ranked Rank(const WidthFitConstraint& c, std::int32_t preferred, const WidthFitCandidate& candidate,
            double width, double target) {
  const double distance = std::abs(preferred - candidate.scale_percent);
  Ranked ranked;
  ranked.distance = c.preserve_scale ? distance : 0.0;
  ranked.cost = std::abs(static_cast<double>(candidate.spacing_twips) - c.preferred_spacing) *
                    static_cast<double>(c.characters) / 20.0 +
                distance * c.glyph_width / 100.0;
  ranked.error = std::abs(width - target);
  return ranked;
}

// Decides how near the target a candidate must come before a smaller change counts for more than a
// smaller error.
double Tolerance(const WidthFitConstraint& c, bool strict) {
  return strict && c.preserve_scale ? kFitConvergenceTolerance : kFitCandidateTolerance;
}

// Picks the best measured response near the preferred scale, and only when the target lies within
// the widths measured there. With none, the caller falls back to the linear model.
std::optional<WidthFitCandidate> FindCalibratedFitCandidate(const WidthFitConstraint& c, double target,
                                                            bool strict, double slack, bool scan_all,
                                                            std::int32_t reference) {
  if (c.calibrated_responses.empty()) return std::nullopt;
  const std::int32_t preferred = ClampScale(c.preferred_scale);
  const bool glyph_test = scan_all && !c.whitespace;
  double smallest = kInfinity;
  double largest = -kInfinity;
  std::optional<WidthFitCandidate> best;
  Ranked best_rank;
  const double tolerance = Tolerance(c, strict);
  for (const auto& response : c.calibrated_responses) {
    if (std::abs(response.scale_percent - preferred) > 2) continue;
    if (glyph_test && MovesGlyphTooFar(c, reference, response.scale_percent)) continue;
    // The range takes in a width before the strict test can drop it. With samples of 40 and 42 and
    // a strict target of 41, the 42 is refused but still shows that 41 is within the measured
    // range, so 40 is returned.
    smallest = std::min(smallest, response.width);
    largest = std::max(largest, response.width);
    if (strict && response.width > target + slack) continue;
    const WidthFitCandidate candidate{response.scale_percent, response.spacing_twips, true};
    const Ranked rank = Rank(c, preferred, candidate, response.width, target);
    if (!best || IsBetter(rank, best_rank, tolerance)) {
      best = candidate;
      best_rank = rank;
    }
  }
  if (!best || target < smallest - slack || target > largest + slack) return std::nullopt;
  return best;
}

// The largest spacing whose predicted width does not exceed the target;
// the width grows with the spacing, so bisection finds it.
std::int32_t LargestFittingSpacing(const WidthFitConstraint& c, std::int32_t scale, double target) {
  // The lower bound is returned untested if nothing fits. The upper bound is never returned, so
  // the result plus 1 is still an allowed spacing.
  std::int32_t low = kMinSpacing;
  std::int32_t high = kMaxSpacing;
  while (high - low > 1) {
    const std::int32_t middle = low + (high - low) / 2;
    if (PredictFitCandidateWidth(c, {scale, middle, false}) <= target) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return low;
}

// A calibrated answer is taken outright. Otherwise the spacing is solved for at each visited scale
// and the candidates are ranked. When none is accepted the preferred scale and spacing come back,
// and these may be wider than a strict target, so callers have to check the width.
WidthFitCandidate FitRunWidth(const WidthFitConstraint& c, double target, bool strict, double slack,
                              bool scan_all, std::int32_t reference) {
  if (auto calibrated = FindCalibratedFitCandidate(c, target, strict, slack, scan_all, reference)) {
    return *calibrated;
  }
  const std::int32_t preferred = ClampScale(c.preferred_scale);
  WidthFitCandidate best{preferred, c.preferred_spacing, false};
  Ranked best_rank;
  const double tolerance = Tolerance(c, strict);
  const double characters = static_cast<double>(c.characters);
  // The scaled advance grows with the advance at every scale visited (all
  // positive), so when every advance is finite the smallest one decides
  // for all of them, found once instead of at every scale.
  const bool finite = std::all_of(c.glyph_advances.begin(), c.glyph_advances.end(),
                                  [](double advance) { return std::isfinite(advance); });
  const double smallest = finite && !c.glyph_advances.empty()
                              ? *std::min_element(c.glyph_advances.begin(), c.glyph_advances.end())
                              : 0.0;
  const auto keeps_non_negative = [&](std::int32_t scale, std::int32_t spacing) {
    return finite ? scale * smallest / 100.0 + spacing / 20.0 >= 0.0 : KeepsAdvancesNonNegative(c, scale, spacing);
  };

  const auto visit = [&](std::int32_t scale) {
    // Solves the linear model for the spacing. With a target of 52.3, a glyph width of 50 and 10
    // characters, scale 100 gives 2.3 * 20 / 10 = 4.6, so 4. The upper limit is one lower than the
    // bound because spacing + 1 is tried as well.
    const auto floor_spacing =
        FloorClamped((target - scale * c.glyph_width / 100.0) * 20.0 / characters, kMinSpacing,
                     kMaxSpacing - 1);
    if (!floor_spacing) return;
    std::int32_t spacing = *floor_spacing;
    // The prediction stops each glyph at 0, so the linear solution is wrong once a glyph would go
    // negative. Advances 1 and 9 with target 4 give -60 twips, which leaves 0 + 6 points; the
    // bisection finds -100, which leaves 0 + 4.
    if (!c.glyph_advances.empty() && !keeps_non_negative(scale, spacing)) {
      spacing = LargestFittingSpacing(c, scale, target);
    }
    // The floored spacing stays below the target and the next twip may land nearer but above it,
    // where a strict search accepts it only within the slack.
    for (const std::int32_t s : {spacing, spacing + 1}) {
      const WidthFitCandidate candidate{scale, s, false};
      const double width = PredictFitCandidateWidth(c, candidate);
      if (strict && width > target + slack) continue;
      const Ranked rank = Rank(c, preferred, candidate, width, target);
      if (IsBetter(rank, best_rank, tolerance)) {
        best = candidate;
        best_rank = rank;
      }
    }
  };

  // The scales are visited in ascending order: ties go to the first.
  if (scan_all && !c.whitespace) {
    // Every scale that moves no glyph too far, and only those.
    const double largest = LargestAdvance(c);
    // The largest advance decides how many scales pass: at 10 points only the reference does, at 2
    // points those up to two percent away, and at 0 all of them.
    for (std::int32_t scale = kMinScale; scale <= kMaxScale; ++scale) {
      if (!(std::abs(reference - scale) * largest / 100.0 > kGlyphMove)) visit(scale);
    }
    return best;
  }
  // The preferred scale and its neighbours, and those around the scale that
  // fills the target at the preferred spacing.
  std::array<std::int32_t, 11> scales{};
  // The preferred scale and two windows of five fill the array exactly, so a wider window needs a
  // larger array.
  std::size_t count = 0;
  scales[count++] = preferred;
  // Whitespace is fitted by its spacing alone, at the preferred scale. A glyph width of 0 would
  // also make the division below meaningless.
  if (!c.whitespace && c.glyph_width > 0.0) {
    // With a target of 52, spacing 0 and a glyph width of 50 this gives 104, so scales 102 to 106
    // are visited.
    const double fitting = (target - characters * c.preferred_spacing / 20.0) * 100.0 / c.glyph_width;
    if (auto f = FloorClamped(fitting, kMinScale, kMaxScale)) {
      for (int d = -2; d <= 2; ++d) scales[count++] = ClampScale(static_cast<std::int64_t>(*f) + d);
    }
    for (int d = -2; d <= 2; ++d) scales[count++] = ClampScale(static_cast<std::int64_t>(preferred) + d);
  }
  // The windows overlap when the fitting scale is close to the preferred one, and clamping folds
  // scales together at the bounds. Sorting brings such duplicates side by side for std::unique,
  // and gives the ascending order that settles ties.
  std::sort(scales.begin(), scales.begin() + count);
  const auto last = std::unique(scales.begin(), scales.begin() + count);
  for (auto scale = scales.begin(); scale != last; ++scale) visit(*scale);
  return best;
}

// Whether two responses share a scale and spacing. A profile answers in
// ascending setting order, which one walk confirms without allocating; only
// responses in another order are sorted to be compared.
bool HasRepeatedSetting(const std::vector<CalibratedWidthSample>& responses) {
  const auto setting = [](const CalibratedWidthSample& r) { return std::pair(r.scale_percent, r.spacing_twips); };
  // Equal neighbours also stop the walk, so a walk that reaches the end proves that each setting
  // is above the one before and none can repeat.
  const auto not_ascending = std::adjacent_find(responses.begin(), responses.end(), [&](const auto& a, const auto& b) {
    return setting(a) >= setting(b);
  });
  if (not_ascending == responses.end()) return false;
  std::vector<std::pair<std::int32_t, std::int32_t>> settings;
  settings.reserve(responses.size());
  for (const auto& response : responses) settings.push_back(setting(response));
  std::sort(settings.begin(), settings.end());
  return std::adjacent_find(settings.begin(), settings.end()) != settings.end();
}

// Checks what the arithmetic of the solve relies on: finite, non-negative widths, a character
// count that can be divided by, and settings within the bounds.
bool IsWellFormed(const WidthFitConstraint& c) {
  if (!std::isfinite(c.glyph_width) || c.glyph_width < 0.0) return false;
  if (c.preferred_spacing < kMinSpacing || c.preferred_spacing > kMaxSpacing) return false;
  if (c.characters == 0) return false;
  if (!c.glyph_advances.empty()) {
    if (c.glyph_advances.size() != c.characters) return false;
    double sum = 0.0;
    for (double advance : c.glyph_advances) {
      if (!std::isfinite(advance) || advance < 0.0) return false;
      sum += advance;
    }
    // The advances must add up to the run's width, to 1e-7 of that width or 1e-7 points for runs
    // under one point. The model uses the sum in some places and the single advances in others,
    // and both must describe the same run.
    if (std::abs(sum - c.glyph_width) > std::max(1.0, c.glyph_width) * 1e-7) return false;
  }
  for (const auto& response : c.calibrated_responses) {
    if (response.scale_percent < kMinScale || response.scale_percent > kMaxScale) return false;
    if (response.spacing_twips < kMinSpacing || response.spacing_twips > kMaxSpacing) return false;
    if (!std::isfinite(response.width) || response.width < 0.0) return false;
  }
  // PredictFitCandidateWidth returns the first response that matches a setting, so a second width
  // for the same setting would be ignored in silence.
  if (HasRepeatedSetting(c.calibrated_responses)) return false;
  if (c.target_offset) {
    if (!c.source_offset || !std::isfinite(*c.source_offset)) return false;
    if (!std::isfinite(*c.target_offset)) return false;
    // A target offset is accepted only beside a source offset, and at most 4 points away from it.
    if (std::abs(*c.target_offset - *c.source_offset) > 4.0) return false;
  }
  return true;
}

// --- Refinement -----------------------------------------------------------

struct Evaluation {
  std::vector<double> widths;
  std::vector<double> anchor_errors;  // only when anchored
  // Where each run starts and the excess summed before its own anchor
  // term: a trial resumes the walk there with the same partial sums.
  std::vector<double> starts;
  std::vector<double> excess_before;
  double total = 0.0;
  double residual = 0.0;
  double maximum_anchor_error = 0.0;
  double maximum_source_anchor_error = 0.0;
  double excess = 0.0;  // the errors beyond the tolerance, summed
  bool valid = false;
};

// Walks the runs in order, each starting where the predicted widths before it end, so a change to
// one run shifts the start and the anchor error of every later one.
Evaluation EvaluateWidthFit(double target, std::span<const WidthFitConstraint> constraints,
                            std::span<const WidthFitCandidate> candidates, bool anchored) {
  Evaluation e;
  e.widths.reserve(constraints.size());
  e.starts.reserve(constraints.size());
  e.excess_before.reserve(constraints.size());
  bool widths_valid = true;
  double start = 0.0;
  for (std::size_t i = 0; i < constraints.size(); ++i) {
    const auto& c = constraints[i];
    e.starts.push_back(start);
    e.excess_before.push_back(e.excess);
    if (anchored) {
      const double error = std::abs(start - AnchorOf(c).value_or(0.0));
      e.anchor_errors.push_back(error);
      e.maximum_anchor_error = std::max(e.maximum_anchor_error, error);
      if (c.source_offset) {
        e.maximum_source_anchor_error =
            std::max(e.maximum_source_anchor_error, std::abs(start - *c.source_offset));
      }
      // Errors up to 0.05 cost nothing and larger ones count by what lies beyond: 0.07 adds 0.02.
      // The excess is therefore 0 when every error is within that tolerance.
      e.excess += std::max(0.0, error - 0.05);
    }
    const double width = PredictFitCandidateWidth(c, candidates[i]);
    if (!std::isfinite(width) || width < 0.0) widths_valid = false;
    e.widths.push_back(width);
    start += width;
  }
  e.total = start;
  e.residual = target - start;
  e.excess += std::max(0.0, std::abs(e.residual) - 0.05);
  // The test is one-sided: a line that falls short of the target is valid however large its
  // residual, while one that is longer by more than the slack is not.
  e.valid = widths_valid && std::isfinite(start) && start <= target + TargetSlack(target);
  return e;
}

// A refinement trial: `candidates` differ from those `base` evaluated only
// in [changed_begin, changed_end). Gives the trial's excess when it keeps
// the refinement's bounds (valid, residual and every anchor error no worse
// than `first` had or within tolerance), none otherwise. The runs before the
// change keep base's starts, errors and partial excess, as a full walk
// would give them bit for bit, and kept the bounds when base was taken; so
// the walk resumes at the change, and stops at the first bound broken.
std::optional<double> TrialExcess(double target, std::span<const WidthFitConstraint> constraints,
                                  std::span<const WidthFitCandidate> candidates, bool anchored,
                                  const Evaluation& base, const Evaluation& first, std::size_t changed_begin,
                                  std::size_t changed_end) {
  // The range must not be empty and must begin at an existing run, whose recorded start is read
  // here.
  double start = base.starts[changed_begin];
  double excess = base.excess_before[changed_begin];
  for (std::size_t i = changed_begin; i < constraints.size(); ++i) {
    const auto& c = constraints[i];
    if (anchored) {
      const double error = std::abs(start - AnchorOf(c).value_or(0.0));
      // The bound comes from the first evaluation and not from the latest, so small losses cannot
      // add up over several passes.
      if (error > std::max(first.anchor_errors[i], 0.05) + kTie) return std::nullopt;
      excess += std::max(0.0, error - 0.05);
    }
    // Runs after the change keep the widths that base predicted; only their starts move.
    const double width = i < changed_end ? PredictFitCandidateWidth(c, candidates[i]) : base.widths[i];
    if (!std::isfinite(width) || width < 0.0) return std::nullopt;
    start += width;
  }
  if (!std::isfinite(start) || start > target + TargetSlack(target)) return std::nullopt;
  const double residual = target - start;
  if (std::abs(residual) > std::max(std::abs(first.residual), 0.05) + kTie) return std::nullopt;
  return excess + std::max(0.0, std::abs(residual) - 0.05);
}

struct FitChange {
  std::uint64_t runs = 0;
  double cost = 0.0;
};

// Measures how far a trial is from the fit the refinement began with. Whitespace runs do not raise
// the count of changed runs, but their changes do add to the cost.
FitChange MeasureFitChange(std::span<const WidthFitConstraint> constraints,
                           std::span<const WidthFitCandidate> initial,
                           std::span<const WidthFitCandidate> trial) {
  FitChange change;
  for (std::size_t i = 0; i < constraints.size(); ++i) {
    const auto& c = constraints[i];
    if (!c.whitespace && !SameCandidate(initial[i], trial[i])) ++change.runs;
    change.cost += std::abs(static_cast<double>(trial[i].spacing_twips) - initial[i].spacing_twips) *
                       static_cast<double>(c.characters) / 20.0 +
                   std::abs(trial[i].scale_percent - initial[i].scale_percent) * c.glyph_width / 100.0;
  }
  return change;
}

// Whether a candidate may replace a run's fit: within the scale and spacing
// bounds, keeping every advance non-negative (a calibrated response is
// taken as measured) and moving no glyph too far from the reference scale.
// The run's smallest and largest advance are found once for all its
// candidates: the scaled advance grows with the advance, so the smallest
// decides whether all stay non-negative and the largest how far a glyph
// moves. Advances that are not all finite are tested one by one.
class AdmissibleCandidates {
 public:
  AdmissibleCandidates(const WidthFitConstraint& c, std::int32_t reference) : c_(c), reference_(reference) {
    finite_ = std::all_of(c.glyph_advances.begin(), c.glyph_advances.end(),
                          [](double advance) { return std::isfinite(advance); });
    if (finite_ && !c.glyph_advances.empty()) {
      const auto [smallest, largest] = std::minmax_element(c.glyph_advances.begin(), c.glyph_advances.end());
      smallest_ = *smallest;
      largest_ = *largest;
    } else {
      // Reached without advances, where the average has to serve, or with advances that are not
      // all finite.
      largest_ = LargestAdvance(c);
    }
  }

  bool operator()(const WidthFitCandidate& candidate) const {
    const std::int32_t scale = candidate.scale_percent;
    const std::int32_t spacing = candidate.spacing_twips;
    if (scale < kMinScale || scale > kMaxScale || spacing < kMinSpacing || spacing > kMaxSpacing) return false;
    // Only modelled candidates with known advances are tested here, as a whitespace run may come
    // without any.
    if (!candidate.calibrated && !c_.glyph_advances.empty()) {
      const bool non_negative = finite_ ? scale * smallest_ / 100.0 + spacing / 20.0 >= 0.0
                                        : KeepsAdvancesNonNegative(c_, scale, spacing);
      if (!non_negative) return false;
    }
    // The move limit does not apply to whitespace, so a calibrated response may take such a run to
    // any scale within the bounds.
    if (c_.whitespace) return true;
    return !(std::abs(reference_ - scale) * largest_ / 100.0 > kGlyphMove);
  }

 private:
  // Held by reference, so the constraint must outlive this object.
  const WidthFitConstraint& c_;
  std::int32_t reference_;
  bool finite_ = true;
  double smallest_ = 0.0;
  double largest_ = 0.0;
};

// Used for modelled candidates only, so `out` never holds a calibrated one here and comparing
// scale and spacing is enough to spot a repeat.
void AddRefinementCandidate(const AdmissibleCandidates& admissible, const WidthFitCandidate& current,
                            std::int32_t scale, std::int32_t spacing, std::vector<WidthFitCandidate>& out) {
  const WidthFitCandidate candidate{scale, spacing, false};
  if (SameCandidate(candidate, current)) return;
  // Every admissible candidate offered so far is in `out`: a handful, so a
  // scan is cheaper than a set.
  if (std::any_of(out.begin(), out.end(), [&](const WidthFitCandidate& o) {
        return o.scale_percent == scale && o.spacing_twips == spacing;
      })) {
    return;
  }
  if (admissible(candidate)) out.push_back(candidate);
}

// Fills `out` (cleared first; the caller keeps it between calls).
void CollectRefinementCandidates(const WidthFitConstraint& c, const WidthFitCandidate& current,
                                 const WidthFitCandidate& reference, double width, double delta_a, double delta_b,
                                 std::vector<WidthFitCandidate>& out) {
  // Offers settings close to the current one, and settings that would change the run's width by
  // about delta_a or delta_b.
  out.clear();
  // A run with glyphs but no single advances is left as it is: nothing is offered for it.
  if (!c.whitespace && c.glyph_advances.empty()) return;
  const std::int32_t reference_scale = reference.scale_percent;
  // A run that has responses but was fitted by the model also keeps its fit, so measured and
  // modelled settings are not mixed within one run's search.
  if (!c.calibrated_responses.empty() && !current.calibrated) return;
  const AdmissibleCandidates admissible(c, reference_scale);
  if (!c.calibrated_responses.empty()) {
    for (const auto& response : c.calibrated_responses) {
      const WidthFitCandidate candidate{response.scale_percent, response.spacing_twips, true};
      if (admissible(candidate) && !SameCandidate(candidate, current)) out.push_back(candidate);
    }
    return;
  }
  std::array<std::int64_t, 5> scales{current.scale_percent};
  std::size_t scale_count = 1;
  if (!c.whitespace) {
    // The reference and preferred scales let a run return to where it began after earlier passes
    // moved it. They may repeat other entries; AddRefinementCandidate drops the repeats.
    for (const std::int64_t scale : {static_cast<std::int64_t>(current.scale_percent) - 1,
                                     static_cast<std::int64_t>(current.scale_percent) + 1,
                                     static_cast<std::int64_t>(reference_scale),
                                     static_cast<std::int64_t>(c.preferred_scale)}) {
      scales[scale_count++] = scale;
    }
  }
  const double characters = static_cast<double>(c.characters);
  for (std::size_t k = 0; k < scale_count; ++k) {
    const std::int64_t wide_scale = scales[k];
    // A scale outside the bounds is skipped and not clamped, since clamping would only offer the
    // bound a second time.
    if (wide_scale < kMinScale || wide_scale > kMaxScale) continue;
    const auto scale = static_cast<std::int32_t>(wide_scale);
    const std::int64_t spacing = current.spacing_twips;
    // Single twips are offered first, so they are measured first if the budget is short; over 10
    // characters one twip is 0.5 points. The unchanged spacing serves the changed scales, and at
    // the current scale it is dropped as the current candidate.
    for (const std::int64_t s : {spacing - 1, spacing + 1, spacing}) {
      if (s < kMinSpacing || s > kMaxSpacing) continue;
      AddRefinementCandidate(admissible, current, scale, static_cast<std::int32_t>(s), out);
    }
    // A run 30 points wide with a delta of 0.4 is solved for 30.4, and the twips on both sides of
    // the solution are offered.
    for (const double target : {width + delta_a, width + delta_b}) {
      const auto fitted = FloorClamped((std::max(0.0, target) - scale * c.glyph_width / 100.0) * 20.0 /
                                           characters,
                                       kMinSpacing, kMaxSpacing - 1);
      if (!fitted) continue;
      AddRefinementCandidate(admissible, current, scale, *fitted, out);
      AddRefinementCandidate(admissible, current, scale, *fitted + 1, out);
    }
  }
}

// Without anchors the maximum anchor error stays 0, so the residual alone decides.
bool WithinConvergence(const Evaluation& e) {
  return std::abs(e.residual) <= kFitConvergenceTolerance && e.maximum_anchor_error <= kFitConvergenceTolerance;
}

// Copies the figures of an evaluation only. The caller must set the candidates, `converged` and
// `stop` to match.
void TakeOver(TextWidthFit& fit, const Evaluation& e) {
  fit.measured_width = e.total;
  fit.residual = e.residual;
  fit.maximum_anchor_error = e.maximum_anchor_error;
  fit.maximum_source_anchor_error = e.maximum_source_anchor_error;
  fit.valid = e.valid;
}

struct PassBest {
  std::vector<WidthFitCandidate> candidates;
  double excess = 0.0;
  FitChange change;
  // Run numbers count from 1, and 0 means that no run was changed.
  std::uint64_t changed_run = 0;
  std::uint64_t compensating_run = 0;
};

}  // namespace

// Every search and evaluation here gets its widths from this function, so a change to the model
// affects them all alike.
double PredictFitCandidateWidth(const WidthFitConstraint& c, const WidthFitCandidate& candidate) {
  if (candidate.calibrated) {
    for (const auto& response : c.calibrated_responses) {
      if (response.scale_percent == candidate.scale_percent &&
          response.spacing_twips == candidate.spacing_twips) {
        return response.width;
      }
    }
    // A calibrated candidate without its response gets an infinite width, which strict searches
    // and evaluations refuse, and does not fall back to the model.
    return kInfinity;
  }
  const double scale = candidate.scale_percent;
  const double spacing = candidate.spacing_twips;
  if (!c.glyph_advances.empty()) {
    double sum = 0.0;
    // Each glyph is stopped at 0 by itself, so a narrow glyph cannot take width away from the
    // others when the spacing is strongly negative.
    for (double advance : c.glyph_advances) sum += std::max(0.0, scale * advance / 100.0 + spacing / 20.0);
    return sum;
  }
  // Without advances only the whole run is stopped at 0. For 10 characters 50 points wide, scale
  // 98 and spacing 3 give 49 + 1.5 = 50.5.
  return std::max(0.0, scale * c.glyph_width / 100.0 + static_cast<double>(c.characters) * spacing / 20.0);
}

// Improves a valid fit that has not converged; any other fit comes back unchanged. Each pass tries
// changes to single runs and to neighbouring pairs against the same starting state, and applies
// only the best of them.
TextWidthFit RefineTextWidthFit(TextWidthFit fit, double target, std::span<const WidthFitConstraint> constraints,
                                std::uint64_t pass_limit) {
  if (!fit.valid || fit.converged || pass_limit == 0 || constraints.empty() ||
      fit.candidates.size() != constraints.size()) {
    return fit;
  }
  const std::uint64_t runs = constraints.size();
  // A trial may walk all runs, so longer lines get fewer: up to 16 runs get 4096 measurements, 100
  // runs get 655, and the number never falls below 2.
  const std::uint64_t budget = std::clamp<std::uint64_t>(65536 / runs, 2, 4096);
  const bool anchored = fit.anchored;

  ++fit.measurements;
  // The first evaluation bounds every trial; `current_eval` is the latest,
  // the first until a pass takes a trial.
  const Evaluation first = EvaluateWidthFit(target, constraints, fit.candidates, anchored);
  Evaluation latest;
  const Evaluation* current_eval = &first;
  if (!first.valid) return fit;
  TakeOver(fit, *current_eval);
  if (WithinConvergence(*current_eval)) {
    fit.converged = true;
    fit.stop = kFitStopConverged;
    return fit;
  }
  fit.steps.push_back({0, 0, current_eval->total, current_eval->residual, current_eval->maximum_anchor_error, 0});
  fit.stop = kFitStopIterationLimit;
  // Kept for the whole call. Scale moves and change costs are measured from here, so glyphs cannot
  // drift further away with every pass.
  const std::vector<WidthFitCandidate> initial = fit.candidates;
  std::vector<WidthFitCandidate> current = fit.candidates;
  // Holds one measurement back for the full evaluation that follows the trials of a pass: with a
  // budget of 4096 the trials end at 4095.
  const auto spent = [&] { return fit.measurements + 1 >= budget; };
  std::vector<WidthFitCandidate> candidates;
  std::vector<WidthFitCandidate> compensations;

  const std::uint64_t passes = std::min<std::uint64_t>(pass_limit, 8);
  for (std::uint64_t pass = 1; pass <= passes; ++pass) {
    ++fit.passes;
    const double start_excess = current_eval->excess;
    // Starts from the state at the beginning of the pass. An accepted trial must have a lower
    // excess than that, so the first one always replaces it.
    PassBest best{current, current_eval->excess, MeasureFitChange(constraints, initial, current), 0, 0};
    bool accepted_any = false;

    // `trial` is `current` but for the runs a trial changes, which are put
    // back after it.
    std::vector<WidthFitCandidate> trial = current;
    // Returns whether the trial improves on the start of the pass, which is not the same as
    // becoming the best so far. The loop below uses the answer to decide whether a neighbour has
    // to compensate.
    const auto try_trial = [&](std::uint64_t changed, std::uint64_t compensating) {
      ++fit.measurements;
      // `changed` is the 1-based changed run, `compensating` its neighbour's (or 0).
      const std::size_t changed_end = compensating != 0 ? compensating : changed;
      const auto excess =
          TrialExcess(target, constraints, trial, anchored, *current_eval, first, changed - 1, changed_end);
      // The excess must fall by more than kTie in each pass, so the passes cannot go round in a
      // circle.
      if (!excess || !(*excess < start_excess - kTie)) return false;
      accepted_any = true;
      const FitChange change = MeasureFitChange(constraints, initial, trial);
      const bool lower = *excess < best.excess - kTie;
      const bool equal = std::abs(*excess - best.excess) <= kTie;
      const bool simpler = change.runs < best.change.runs ||
                           (change.runs == best.change.runs && change.cost < best.change.cost);
      // At equal excess the trial that changes fewer non-whitespace runs wins, then the one that
      // costs less.
      if (lower || (equal && simpler)) {
        best.candidates.assign(trial.begin(), trial.end());
        best.excess = *excess;
        best.change = change;
        best.changed_run = changed;
        best.compensating_run = compensating;
      }
      return true;
    };

    double start = 0.0;
    for (std::size_t i = 0; i < runs && !spent(); ++i) {
      const double width = current_eval->widths[i];
      const bool last = i + 1 == runs;
      // An anchored run aims at the start wanted for the next one; the last run, and any run
      // without anchors, aims at the target.
      const double end = anchored && !last ? AnchorOf(constraints[i + 1]).value_or(target) : target;
      CollectRefinementCandidates(constraints[i], current[i], initial[i], width, end - start - width,
                                  current_eval->residual, candidates);
      for (const auto& candidate : candidates) {
        if (spent()) break;
        trial[i] = candidate;
        // The neighbour is brought in only when the change does not help by itself and there is a
        // next run.
        if (try_trial(i + 1, 0) || last) continue;
        // What this run loses is offered to the next one: if it shrinks from 30 to 29.5, the
        // neighbour is solved for 0.5 more, which leaves the runs after the pair about where they
        // were.
        const double d = width - PredictFitCandidateWidth(constraints[i], candidate);
        CollectRefinementCandidates(constraints[i + 1], current[i + 1], initial[i + 1], current_eval->widths[i + 1],
                                    d, d, compensations);
        for (const auto& compensation : compensations) {
          if (spent()) break;
          trial[i + 1] = compensation;
          try_trial(i + 1, i + 2);
        }
        // Both runs have to be put back before the next trial, because TrialExcess takes every run
        // outside the changed range to be as in `current`.
        trial[i + 1] = current[i + 1];
      }
      trial[i] = current[i];
      // Advances by the width in the current fit, since the trials on this run have been undone.
      start += width;
    }

    if (!accepted_any) {
      fit.stop = spent() ? kFitStopMeasurementLimit : kFitStopNoImprovingCandidate;
      break;
    }
    current = best.candidates;
    ++fit.measurements;
    // A full evaluation, because the next pass resumes its trials from the starts and partial
    // excesses recorded here.
    latest = EvaluateWidthFit(target, constraints, current, anchored);
    current_eval = &latest;
    fit.candidates = current;
    TakeOver(fit, *current_eval);
    fit.converged = current_eval->valid && WithinConvergence(*current_eval);
    fit.refined = true;
    fit.steps.push_back({pass, best.changed_run, current_eval->total, current_eval->residual,
                         current_eval->maximum_anchor_error, best.compensating_run});
    if (fit.converged) {
      fit.stop = kFitStopConverged;
      break;
    }
    if (spent()) {
      fit.stop = kFitStopMeasurementLimit;
      break;
    }
  }
  return fit;
}

// Gives an answer in every case. Malformed runs or an unusable target yield the initial
// candidates, so callers must look at `valid` before using the widths.
TextWidthFit SolveTextWidthFit(double target, std::span<const WidthFitConstraint> constraints,
                               std::uint64_t pass_limit) {
  TextWidthFit fit;
  fit.candidates.reserve(constraints.size());
  for (const auto& c : constraints) {
    WidthFitCandidate candidate{ClampScale(c.preferred_scale),
                                std::clamp(c.preferred_spacing, kMinSpacing, kMaxSpacing), false};
    for (const auto& response : c.calibrated_responses) {
      // The preferred setting counts as calibrated only when it was itself measured; a response
      // close to it is not enough.
      if (response.scale_percent == c.preferred_scale && response.spacing_twips == c.preferred_spacing) {
        candidate.calibrated = true;
      }
    }
    fit.candidates.push_back(candidate);
  }
  // Until the first pass below, `fit` is the early answer: the initial
  // candidates and nothing else.

  double initial_sum = 0.0;
  std::vector<double> initial_widths;
  std::vector<double> anchors;
  initial_widths.reserve(constraints.size());
  bool anchors_passed = true;
  std::optional<double> previous;
  for (std::size_t i = 0; i < constraints.size(); ++i) {
    const auto& c = constraints[i];
    // One malformed run ends the solve for the whole line.
    if (!IsWellFormed(c)) return fit;
    initial_widths.push_back(PredictFitCandidateWidth(c, fit.candidates[i]));
    initial_sum += initial_widths.back();
    const auto anchor = AnchorOf(c);
    // Anchors must be finite, must not run backwards and must not pass the target. A single
    // failure turns anchoring off for all runs, as later runs could not be placed from a partial
    // list.
    if (!anchor || !std::isfinite(*anchor) || (previous && *anchor < *previous - kTie) ||
        !(*anchor <= target + kTie)) {
      anchors_passed = false;
      // Fills the slot so that the list keeps one entry per run.
      anchors.push_back(previous.value_or(0.0));
      continue;
    }
    previous = anchor;
    anchors.push_back(*anchor);
  }
  // The shares below divide by the initial sum, so it must be finite and positive.
  if (!std::isfinite(target) || target <= 0.0 || !std::isfinite(initial_sum) || initial_sum <= 0.0) return fit;

  // The walk starts at 0, so a first anchor further away than 0.05 could not be met by any fit.
  fit.anchored = anchors_passed && !constraints.empty() && std::abs(anchors.front()) <= 0.05;
  const double slack = TargetSlack(target);

  // First pass: each run fills the stretch up to the next anchor, or its
  // share of the target by its initial width.
  double chosen = 0.0;
  double share = 0.0;
  for (std::size_t i = 0; i < constraints.size(); ++i) {
    const auto& c = constraints[i];
    const bool last = i + 1 == constraints.size();
    share += initial_widths[i];
    // Each run aims at a running end and not at a width, so later runs make up for the rounding of
    // earlier ones. Widths 20 and 30 with target 55 put the first end at 22; if that run comes out
    // at 21.8, the second aims for 33.2.
    const double end = last           ? target
                       : fit.anchored ? anchors[i + 1]
                                      : target * share / initial_sum;
    if (fit.anchored) {
      // Taken before the run is fitted, since its start depends only on the runs before it.
      fit.maximum_anchor_error = std::max(fit.maximum_anchor_error, std::abs(chosen - anchors[i]));
      fit.maximum_source_anchor_error =
          std::max(fit.maximum_source_anchor_error, std::abs(chosen - c.source_offset.value_or(0.0)));
    }
    // Only the last run is strict. An earlier one may overshoot its end, as the next then gets
    // less, but nothing follows the last to make up for it. The reference scale of 100 has no
    // effect without scan_all.
    fit.candidates[i] = FitRunWidth(c, std::max(0.0, end - chosen), last, slack, false, 100);
    chosen += PredictFitCandidateWidth(c, fit.candidates[i]);
  }
  // Reads the maximum anchor error, so that has to be complete before the call.
  const auto settle = [&](double measured) {
    fit.measured_width = measured;
    fit.residual = target - measured;
    fit.valid = std::isfinite(measured) && measured <= target + slack;
    fit.converged = fit.valid && std::abs(fit.residual) <= kFitConvergenceTolerance &&
                    fit.maximum_anchor_error <= kFitConvergenceTolerance;
  };
  settle(chosen);

  // One-run re-fit: the single run that best absorbs the residual alone.
  if (fit.valid && !fit.converged && !fit.anchored) {
    // A re-fit has to beat the present residual. That is outside the tolerance here, so the first
    // candidate inside it is taken whatever its cost.
    double best_error = std::abs(fit.residual);
    double best_cost = kInfinity;
    std::optional<std::pair<std::size_t, WidthFitCandidate>> taken;
    for (std::size_t i = 0; i < constraints.size(); ++i) {
      const auto& c = constraints[i];
      const WidthFitCandidate& now = fit.candidates[i];
      const double goal = std::max(0.0, PredictFitCandidateWidth(c, now) + fit.residual);
      // Searched strictly, so that the line does not outgrow the target, and over all scales that
      // move no glyph too far from the run's present scale.
      const WidthFitCandidate candidate = FitRunWidth(c, goal, true, slack, true, now.scale_percent);
      const double error = std::abs(goal - PredictFitCandidateWidth(c, candidate));
      const double cost =
          std::abs(static_cast<double>(candidate.spacing_twips) - now.spacing_twips) *
              static_cast<double>(c.characters) / 20.0 +
          std::abs(candidate.scale_percent - now.scale_percent) * c.glyph_width / 100.0;
      const bool inside = error <= kFitConvergenceTolerance;
      const bool best_inside = best_error <= kFitConvergenceTolerance;
      // Once a candidate is inside the tolerance only cheaper ones inside it can replace it; until
      // then the smaller error wins.
      if ((inside && (!best_inside || cost < best_cost - kTie)) ||
          (!inside && !best_inside && error < best_error - kTie)) {
        best_error = error;
        best_cost = cost;
        taken = {i, candidate};
      }
    }
    if (taken) {
      fit.candidates[taken->first] = taken->second;
      // Summed again over all runs, so that no rounding from the earlier total is carried along.
      double measured = 0.0;
      for (std::size_t i = 0; i < constraints.size(); ++i) {
        measured += PredictFitCandidateWidth(constraints[i], fit.candidates[i]);
      }
      settle(measured);
      fit.refined = true;
    }
  }
  // Returns at once when the fit has converged or is not valid.
  return RefineTextWidthFit(std::move(fit), target, constraints, pass_limit);
}

namespace {

using FitList = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Leaves out the calibrated flag, so two fits with the same settings count as equal even if one
// was measured and the other modelled.
FitList ListOf(const TextWidthFit& fit) {
  FitList list;
  list.reserve(fit.candidates.size());
  for (const auto& c : fit.candidates) list.emplace_back(c.scale_percent, c.spacing_twips);
  return list;
}

// Compares in order, so the same samples in another order count as different. The negated test
// makes a NaN width count as different too.
bool SameSamples(const std::vector<CalibratedWidthSample>& a, const std::vector<CalibratedWidthSample>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].scale_percent != b[i].scale_percent || a[i].spacing_twips != b[i].spacing_twips ||
        !(std::abs(a[i].width - b[i].width) < 1e-10)) {
      return false;
    }
  }
  return true;
}

// A neighbour needs a font and a touching character, and text that needs complex shaping is ruled
// out.
bool CanServeAsNeighbour(const WidthFitContext& context) {
  return context.font_context && !context.text.empty() && !layout::NeedsComplexShaping(context.text);
}

}  // namespace

std::optional<WidthFitNeighbour> BuildWidthFitNeighbour(std::span<const WidthFitContext> contexts,
                                                        std::span<const WidthFitCandidate> candidates,
                                                        std::size_t index, bool previous) {
  if (previous ? index == 0 : index + 1 >= contexts.size()) return std::nullopt;
  const std::size_t other = previous ? index - 1 : index + 1;
  if (other >= candidates.size() || !CanServeAsNeighbour(contexts[other])) return std::nullopt;
  const WidthFitContext& context = contexts[other];
  // The character that meets the run under fit: the last one of the run before it or the first one
  // of the run after it. For "AV" standing before the run that is V.
  const std::uint32_t touching = previous ? DecodeLastScalar(context.text) : DecodeFirstScalar(context.text);
  return WidthFitNeighbour{*context.font_context, candidates[other].scale_percent, candidates[other].spacing_twips,
                           touching};
}

// A run's samples depend on its neighbours' settings, which the solve itself changes. Each round
// therefore looks the samples up for the present fit and solves again, until the settings that
// come out are those that went in.
ProfiledTextWidthFit SolveProfiledTextWidthFit(double target, std::span<const WidthFitConstraint> constraints,
                                               std::span<const WidthFitContext> contexts,
                                               bool has_context_samples, const WidthProfileLookup& lookup) {
  ProfiledTextWidthFit result;
  result.fit = SolveTextWidthFit(target, constraints, 8);
  result.constraints.assign(constraints.begin(), constraints.end());
  if (!result.fit.valid || contexts.size() != constraints.size() || !has_context_samples) return result;

  std::vector<WidthFitConstraint> working(constraints.begin(), constraints.end());
  std::set<FitList> seen;
  TextWidthFit current = result.fit;
  bool applied = false;
  for (int pass = 0; pass < 6; ++pass) {
    ++result.context_iterations;
    FitList list = ListOf(current);
    // Settings seen before mean that the rounds are going in a circle: when A leads to B and B
    // back to A, the third round stops here and the first fit is kept.
    if (!seen.insert(list).second) break;
    for (std::size_t i = 0; i < working.size(); ++i) {
      const WidthFitContext& context = contexts[i];
      // Such a run keeps the responses it was given.
      if (!context.font_context || layout::NeedsComplexShaping(context.text)) continue;
      std::vector<CalibratedWidthSample> samples;
      // Empty text is not looked up, and its responses are replaced by an empty list.
      if (!context.text.empty()) {
        samples = lookup(*context.font_context, context.text,
                         BuildWidthFitNeighbour(contexts, current.candidates, i, true),
                         BuildWidthFitNeighbour(contexts, current.candidates, i, false));
      }
      // Stays set for all later rounds once a lookup has differed from the responses in place.
      if (!SameSamples(samples, working[i].calibrated_responses)) applied = true;
      working[i].calibrated_responses = std::move(samples);
    }
    TextWidthFit next = SolveTextWidthFit(target, working, 8);
    if (!next.valid) break;
    // The samples were looked up for exactly these settings, so fit and samples agree. Only then
    // do the fit and the constraints replace the first answer, and they do so together, since a
    // calibrated candidate has a width only with its own responses.
    if (ListOf(next) == list) {
      result.fit = std::move(next);
      result.constraints = std::move(working);
      result.stable = true;
      result.context_applied = applied;
      return result;
    }
    current = std::move(next);
  }
  // Reached when the rounds run out, repeat or yield an invalid fit. The first fit is then
  // returned with the constraints it was solved for.
  return result;
}

ProfiledTextWidthFit SolveProfiledTextWidthFit(double target, std::span<const WidthFitConstraint> constraints,
                                               std::span<const WidthFitContext> contexts,
                                               const WordWidthProfile& profile) {
  // A profile without context samples ends after the plain solve. The lambda refers to the profile
  // by reference and is used only during this call.
  return SolveProfiledTextWidthFit(
      target, constraints, contexts, profile.context_sample_count != 0,
      [&profile](const WordFontContext& context, std::string_view text, const std::optional<WidthFitNeighbour>& before,
                 const std::optional<WidthFitNeighbour>& after) {
        return WordWidthProfileLookup(profile, context, text, before, after);
      });
}

}  // namespace nxpdf::docx
