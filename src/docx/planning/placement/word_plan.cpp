#include "docx/planning/placement/word_plan.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <set>
#include <utility>

#include "base/platform.h"
#include "docx/fonts/run_word_state.h"
#include "docx/measure/word_spacing.h"
#include "docx/planning/font_passes/run_font_verdicts.h"
#include "docx/planning/metrics/compressed_punctuation.h"
#include "docx/planning/metrics/width_profile.h"
#include "docx/planning/placement/planner_font_queries.h"

namespace nxpdf::docx {

namespace {

constexpr const char* kInvalidGroup = "A text-width group is invalid";
constexpr const char* kUnclaimedFit = "A planned text-width fit is unsolved, duplicated or missing";

}  // namespace

namespace {

// 262,144 runs of about 152 bytes: 38 MiB of address space.
constexpr std::uint64_t kMaxReservedWidthRuns = std::uint64_t{1} << 18;

// About as many width runs as the document's text could give: a text is
// cut into at most one run per scalar, and a synthetic space may follow
// each text run.
std::uint64_t ExpectedWidthRuns(const Document& document) {
  std::uint64_t expected = 0;
  ForEachPlacedTextRun(document, [&expected](const layout::TextRun& run) {
    expected += std::max<std::uint64_t>(layout::CountUtf8CodePoints(run.text), 1) + 1;
  });
  return expected;
}

}  // namespace

WordPlanHandle CreateWordPlan(const Document& document, bool tracking, bool reporting) {
  auto plan = std::make_unique<WordPlan>();
  plan->tracking = tracking;
  plan->reporting = tracking || reporting;
  plan->width_profile = document.width_profile;
  plan->layout_feedback = document.layout_feedback;
  const WordLayoutFeedback* feedback = document.layout_feedback.get();
  const bool identities = tracking || (feedback != nullptr && (!feedback->glyph_observations.empty() ||
                                                               HoldsCellParagraphControls(*feedback)));
  plan->metrics_cache = CreateGlyphMetricsCache(document, identities);
  plan->expected_runs = ExpectedWidthRuns(document);
  if (tracking) plan->emission_tracker = CreateSourceTextEmissionTracker(*plan);
  return plan;
}

void DestroyWordPlan(WordPlanHandle& plan) { plan.reset(); }

bool RefuseRecordAfterSeal(WordPlan& plan, const char* message) {
  if (!plan.sealed) return false;
  ++plan.faults;
  if (plan.sealed_fault.empty()) plan.sealed_fault = message;
  return true;
}

std::uint64_t AddWidthGroup(WordPlan& plan, double target_width, std::optional<double> source_anchor) {
  if (RefuseRecordAfterSeal(plan, "Cannot add a width group after the Word plan is sealed")) return 0;
  TextWidthGroup group;
  group.target_width = target_width;
  group.source_anchor = source_anchor;
  group.source_cursor = source_anchor.value_or(0.0);
  plan.groups.push_back(std::move(group));
  return plan.groups.size();
}

namespace {

constexpr double kAnchorTie = 1e-9;
constexpr double kGlyphDeviation = 0.025000001;
// A piece of a cut run holds while each of its glyphs, and the start of
// what follows it, lands within the tolerance a converged group keeps at
// its anchors: no cut is made finer than Word itself is held to.
constexpr double kHeldGlyphDeviation = 0.050000001;

// Byte offset of every scalar of the text, stepping by lead bytes, and the
// scalars themselves.
std::vector<std::uint64_t> ScalarStarts(std::string_view text, std::vector<std::uint32_t>* scalars) {
  // A scalar takes at least one byte.
  std::vector<std::uint64_t> starts;
  starts.reserve(text.size());
  scalars->reserve(scalars->size() + text.size());
  ForEachLeadScalar(text, [&](std::uint32_t scalar, std::size_t at) {
    starts.push_back(at);
    scalars->push_back(scalar);
    return true;
  });
  return starts;
}


bool HasLineControl(std::string_view text) { return text.find_first_of("\r\n\t") != std::string_view::npos; }

bool FeedbackHoldsObservations(const WordPlan& plan) {
  return plan.layout_feedback && !plan.layout_feedback->glyph_observations.empty();
}

bool ProfileHoldsContextSamples(const WordPlan& plan) {
  return plan.width_profile && plan.width_profile->context_sample_count != 0;
}

// The preferred character scale makes up for the horizontal scale and for
// Word's half-point sizes; outside 1..600 it is left at 100.
double ExactPreferredScale(const layout::TextRun& run) {
  const double half_points = static_cast<double>(std::max(std::lround(2.0 * run.font_size), 1L));
  return run.font_size * 200.0 * run.source_horizontal_scale / half_points;
}

std::int32_t PreferredScale(const layout::TextRun& run) {
  const double scale = ExactPreferredScale(run);
  if (!(scale >= 0.5 && scale < 600.5)) return 100;
  return static_cast<std::int32_t>(std::lround(scale));
}

// A width the source set under its horizontal scale and size, as the same
// glyphs take at character scale 100 and the half-point size: the source
// width over the exact preferred scale. Unchanged where that scale is not
// a usable percentage.
double UnsqueezedWidth(const layout::TextRun& run, double source_width) {
  const double scale = ExactPreferredScale(run);
  if (!(scale >= 0.5 && scale < 600.5) || !std::isfinite(source_width)) return source_width;
  return source_width * 100.0 / scale;
}

std::int32_t SpacingTwips(double points) {
  const double twips = points * 20.0;
  if (std::isnan(twips)) return 0;
  return static_cast<std::int32_t>(std::llround(std::clamp(twips, -2147483647.0, 2147483647.0)));
}

std::optional<SourceLineKey> KeyOfScalar(const layout::SourceTextSlice& slice, std::uint64_t k) {
  if (!slice.source_text) return std::nullopt;
  return SourceLineKey{slice.source_text->page_index, slice.source_text->operation, slice.code_point_begin + k};
}

bool UnderPolicy(const std::set<SourceLineKey>& keys, const std::optional<SourceLineKey>& key) {
  return key && keys.count(*key) != 0;
}

// One piece of a recorded text: its first scalar, its scalar count and its
// constraint before the calibrated responses and target offset.
struct Piece {
  std::uint64_t first = 0;
  std::uint64_t count = 0;
  WidthFitConstraint constraint;
};

WidthFitConstraint MakeConstraint(double glyph_width, std::uint64_t characters, std::int32_t scale,
                                  std::int32_t spacing, std::optional<double> offset, bool whitespace,
                                  std::vector<double> advances, bool preserve) {
  WidthFitConstraint c;
  c.glyph_width = glyph_width;
  c.characters = characters;
  c.preferred_scale = scale;
  c.preferred_spacing = spacing;
  c.source_offset = offset;
  c.whitespace = whitespace;
  c.glyph_advances = std::move(advances);
  c.preserve_scale = preserve;
  return c;
}

using CalibratedLookup = std::function<std::vector<CalibratedWidthSample>(std::string_view)>;

// The glyphs of one run with their source origins (from the run's first
// glyph), to tell how closely one Word run can set a stretch of them.
struct GlyphOrigins {
  const std::vector<double>& advances;
  const std::vector<double>& origins;
  std::string_view text;
  const std::vector<std::uint64_t>& starts;
  std::int32_t scale;
  std::int32_t spacing;
  bool whitespace;
  const CalibratedLookup& calibrated;
  // The text is well-formed UTF-8 that needs no shaping: a stretch of it is
  // then answered with the settings its glyphs share, their advances summed
  // in order, which the single-glyph answers give without asking again.
  bool composable;
  // Glyph j set alone, looked up once: the cut search asks for the same
  // glyphs over and over, and a profile answers each with every setting.
  mutable std::vector<std::optional<WidthFitConstraint>> single_glyphs = {};
  // The one-run group every probe hands the solver, refilled in place: the
  // cut search probes a run many times.
  mutable std::vector<WidthFitConstraint> probe = {};

  const WidthFitConstraint& SingleGlyph(std::uint64_t j) const {
    if (single_glyphs.size() < advances.size()) single_glyphs.resize(advances.size());
    std::optional<WidthFitConstraint>& one = single_glyphs[j];
    if (!one) {
      one = MakeConstraint(advances[j], 1, scale, spacing, std::nullopt, whitespace, {advances[j]}, true);
      one->calibrated_responses = calibrated(Text(j, j + 1));
    }
    return *one;
  }

  std::string_view Text(std::uint64_t a, std::uint64_t b) const {
    const std::uint64_t end = b < starts.size() ? starts[b] : text.size();
    return text.substr(starts[a], end - starts[a]);
  }

  std::vector<CalibratedWidthSample> StretchResponses(std::uint64_t a, std::uint64_t e) const {
    if (!composable) return calibrated(Text(a, e));
    std::vector<CalibratedWidthSample> running = SingleGlyph(a).calibrated_responses;
    const auto setting_of = [](const CalibratedWidthSample& r) {
      return WordWidthSetting{r.scale_percent, r.spacing_twips};
    };
    const auto advance_of = [](const CalibratedWidthSample& r) { return r.width; };
    for (std::uint64_t k = a + 1; k < e && !running.empty(); ++k) {
      KeepSharedProfileSettings(running, SingleGlyph(k).calibrated_responses, setting_of, advance_of);
    }
    return running;
  }

  // Glyphs a..e-1 set as one run, fitted so that glyph e starts at its
  // origin: the largest distance of glyphs a..e from their origins.
  double Deviation(std::uint64_t a, std::uint64_t e, WidthFitCandidate* fit) const {
    if (e <= a) {
      if (fit) *fit = WidthFitCandidate{std::clamp(scale, 1, 600), spacing, false};
      return 0.0;
    }
    if (probe.empty()) probe.emplace_back();
    WidthFitConstraint& prefix = probe.front();
    prefix.glyph_advances.assign(advances.begin() + a, advances.begin() + e);
    prefix.glyph_width = std::accumulate(prefix.glyph_advances.begin(), prefix.glyph_advances.end(), 0.0);
    prefix.characters = e - a;
    prefix.preferred_scale = scale;
    prefix.preferred_spacing = spacing;
    prefix.source_offset = 0.0;
    prefix.target_offset.reset();
    prefix.whitespace = whitespace;
    prefix.preserve_scale = true;
    prefix.calibrated_responses = StretchResponses(a, e);
    const TextWidthFit solved = SolveTextWidthFit(origins[e] - origins[a], probe, 8);
    const WidthFitCandidate& candidate = solved.candidates.front();
    if (fit) *fit = candidate;
    double deviation = 0.0;
    double x = 0.0;
    for (std::uint64_t j = a; j <= e; ++j) {
      deviation = std::max(deviation, std::abs(x - (origins[j] - origins[a])));
      if (j == e) break;
      if (candidate.calibrated) {
        x += PredictFitCandidateWidth(SingleGlyph(j), candidate);
      } else {
        x += std::max(0.0, candidate.scale_percent * advances[j] / 100.0 + candidate.spacing_twips / 20.0);
      }
    }
    return deviation;
  }

  // Whether glyphs a..b-1 set as one run keep within the hold tolerance;
  // the last piece of the run is judged up to its last glyph's origin.
  bool Holds(std::uint64_t a, std::uint64_t b) const {
    const std::uint64_t e = b < advances.size() ? b : advances.size() - 1;
    return b - a <= 1 || Deviation(a, e, nullptr) <= kHeldGlyphDeviation;
  }
};

// The largest i < count for which holds(i) is true, assuming it is true up
// to some index and false after it; none when holds(0) is false. Galloping
// then bisecting keeps the number of tests logarithmic.
template <typename Holds>
std::optional<std::size_t> LastHolding(std::size_t count, Holds&& holds) {
  if (count == 0 || !holds(0)) return std::nullopt;
  std::size_t good = 0;
  std::size_t bad = count;
  for (std::size_t step = 1; good + step < count; step *= 2) {
    if (!holds(good + step)) {
      bad = good + step;
      break;
    }
    good += step;
  }
  while (bad - good > 1) {
    const std::size_t middle = good + (bad - good) / 2;
    if (holds(middle)) {
      good = middle;
    } else {
      bad = middle;
    }
  }
  return good;
}

// Where to cut a run whose glyphs one Word run cannot set at their source
// origins: each piece as long as it still holds its glyphs, cut at word
// starts, and inside a word only where that word alone does not hold.
// Returns the first glyph of every piece.
std::vector<std::uint64_t> HeldPieceStarts(const GlyphOrigins& glyphs, const std::vector<std::uint32_t>& scalars) {
  const std::uint64_t n = scalars.size();
  std::vector<std::uint64_t> word_ends;  // word starts after the first glyph, then n
  for (std::uint64_t b = 1; b < n; ++b) {
    if (IsBlankScalar(scalars[b - 1]) && !IsBlankScalar(scalars[b])) word_ends.push_back(b);
  }
  word_ends.push_back(n);
  std::vector<std::uint64_t> piece_starts;
  for (std::uint64_t a = 0; a < n;) {
    piece_starts.push_back(a);
    const auto next = std::upper_bound(word_ends.begin(), word_ends.end(), a);
    const std::size_t remaining = static_cast<std::size_t>(word_ends.end() - next);
    const auto words = LastHolding(remaining, [&](std::size_t i) { return glyphs.Holds(a, next[i]); });
    if (words) {
      a = next[*words];
      continue;
    }
    // Not even the next word holds: cut inside it, as late as it holds.
    const std::uint64_t word_end = *next;
    const auto inside = LastHolding(word_end - a - 1, [&](std::size_t i) { return glyphs.Holds(a, a + 1 + i); });
    a = a + 1 + inside.value_or(0);
  }
  // As with a terminal glyph split, the last glyph of a cut run takes up
  // the distance to whatever follows, so its pieces keep their own fits.
  if (piece_starts.size() > 1 && piece_starts.back() + 1 < n) piece_starts.push_back(n - 1);
  return piece_starts;
}

}  // namespace

GlyphMetricsCache& MetricsCacheOf(WordPlan& plan) { return *plan.metrics_cache; }

const WordFontContext* FontContextOf(const WordPlan& plan, const WidthRun& run) {
  return run.font_context != 0 ? &plan.font_contexts[run.font_context - 1] : nullptr;
}

std::string_view TextOf(const WordPlan& plan, const WidthRun& run) {
  return run.text != 0 ? std::string_view(plan.run_texts[run.text - 1]) : std::string_view();
}

const WidthRunDetail& DetailOf(const WordPlan& plan, const WidthRun& run) {
  static const WidthRunDetail kNone;
  return run.detail != 0 ? plan.run_details[run.detail - 1] : kNone;
}

const WidthFitConstraint& ConstraintOf(const WordPlan& plan, std::uint64_t index) {
  static const WidthFitConstraint kGivenBack;
  if (index < plan.first_constraint || index - plan.first_constraint >= plan.constraints.size()) return kGivenBack;
  return plan.constraints[index - plan.first_constraint];
}

const WidthFitConstraint& ConstraintOf(const WordPlan& plan, const WidthRun& run) {
  return ConstraintOf(plan, static_cast<std::uint64_t>(&run - plan.runs.data()));
}

WidthFitConstraint* MutableConstraintOf(WordPlan& plan, std::uint64_t index) {
  if (index < plan.first_constraint || index - plan.first_constraint >= plan.constraints.size()) return nullptr;
  return &plan.constraints[index - plan.first_constraint];
}

std::uint16_t ComplexOverrideBits(std::optional<bool> complex_override) {
  if (!complex_override) return 0;
  return static_cast<std::uint16_t>(0x100 | (*complex_override ? 1 : 0));
}

std::vector<std::uint64_t> RecordWidthRun(WordPlan& plan, std::uint64_t group_id,
                                          const layout::TextRun& run, std::string_view text,
                                          double spacing, std::uint64_t* first_run_id,
                                          const std::optional<layout::SourceTextSlice>& source_slice,
                                          std::optional<bool> complex_override) {
  if (first_run_id) *first_run_id = 0;
  if (RefuseRecordAfterSeal(plan, "Cannot record a width run after the Word plan is sealed")) return {};
  if (group_id == 0 || group_id > plan.groups.size() || group_id <= plan.solved_groups) {
    ++plan.faults;
    return {};
  }
  if (first_run_id) *first_run_id = plan.runs.size() + 1;
  // Grown by doubling, the list would be moved into fresh memory again and
  // again; the untouched rest of a reservation costs nothing. A long
  // document's estimate is capped so that one request never asks for
  // gigabytes of address space up front; past the cap the list grows.
  if (plan.runs.capacity() == 0) {
    plan.runs.reserve(std::min(plan.expected_runs, kMaxReservedWidthRuns));
    if (plan.reporting) plan.constraints.reserve(std::min(plan.expected_runs, kMaxReservedWidthRuns));
  }
  TextWidthGroup& group = plan.groups[group_id - 1];
  auto& stats = plan.statistics;
  GlyphMetricsCache& cache = MetricsCacheOf(plan);
  const std::uint16_t override_bits = ComplexOverrideBits(complex_override);

  std::vector<std::uint32_t> scalars;
  const std::vector<std::uint64_t> starts = ScalarStarts(text, &scalars);
  const std::uint64_t n = starts.size();
  const std::uint64_t run_scalars = layout::CountUtf8CodePoints(run.text);
  const std::int32_t scale = PreferredScale(run);
  std::int32_t preferred_spacing = SpacingTwips(spacing);

  TextRunMeasurement measurement = MeasureTextRun(cache, run, text);
  // Without a face to measure, the width is the source's own, which already
  // holds the source's horizontal squeeze; the fit wants the width at w:w
  // 100, or it writes 100 and a renderer sets a squeezed line at its full
  // width, past the end of its box.
  if (measurement.method == MeasureMethod::kEstimate) measurement.width = UnsqueezedWidth(run, measurement.width);
  if (measurement.status == MeasureStatus::kNoFace) ++stats.missing_face_runs;
  if (measurement.status == MeasureStatus::kMissingGlyph) ++stats.missing_glyph_runs;
  if (measurement.status == MeasureStatus::kGlyphLoadFailure) ++stats.glyph_load_failure_runs;
  const bool per_character = measurement.method == MeasureMethod::kPerCharacter && measurement.exact_style;
  const WordLayoutFeedback* feedback = plan.layout_feedback.get();
  std::optional<WordFontContext> context;
  if ((plan.tracking || FeedbackHoldsObservations(plan) ||
       (feedback != nullptr && HoldsCellParagraphControls(*feedback)) || ProfileHoldsContextSamples(plan)) &&
      per_character) {
    context = BuildWordFontContext(cache, run, override_bits);
  }
  const bool binding = IsTargetAdvanceBindingCurrent(run) && per_character && measurement.face_source == 1 &&
                       measurement.status == MeasureStatus::kMeasured && WordState(run).target_advances &&
                       *WordState(run).target_advances == measurement.advances;
  if (measurement.method != MeasureMethod::kEstimate && !measurement.exact_style) ++stats.style_fallback_runs;
  if (measurement.method == MeasureMethod::kPerCharacter) ++stats.per_character_runs;
  if (measurement.method == MeasureMethod::kShaped) ++stats.shaped_runs;
  if (measurement.method == MeasureMethod::kEstimate) ++stats.estimated_runs;

  const layout::SourceTextSlice slice = source_slice ? *source_slice : layout::SliceSourceText(run, text);
  const bool matched = layout::IsSourceTextSliceMatched(slice);
  const bool whitespace = !text.empty() && text.find_first_not_of(' ') == std::string_view::npos;
  const layout::TextRun::SourceGeometry* geometry = run.source_geometry.get();
  const bool actual_text = geometry != nullptr && geometry->actual_text;
  const bool optical_ok = WordState(run).optical_cell == nullptr || binding;

  // Where the run starts from the group's source anchor, and where the run
  // before it ended.
  std::optional<double> offset;
  const double cursor_before = group.source_cursor;
  // A vertical placement gives no horizontal pen positions to anchor on.
  const bool eligible =
      group.source_anchor && geometry != nullptr && !geometry->vertical &&
      (!actual_text || MatchesWholeActualTextSpan(run, text, slice) ||
       (whitespace && MatchesWholeActualTextSpan(run, run.text, layout::SliceSourceText(run, run.text))));
  if (eligible) {
    if (matched) {
      offset = run.left - *group.source_anchor;
      if (n > 1 && !actual_text && geometry->character_spacing && optical_ok) {
        preferred_spacing = SpacingTwips(*geometry->character_spacing);
      }
      group.source_cursor = run.left + run.width;
    } else if (whitespace) {
      // The space sits where the previous run ended.
      offset = group.source_cursor - *group.source_anchor;
      group.source_cursor = run.left;
    }
  }
  // Word sets full-width punctuation at the line's start and against
  // another mark in half an em (the settings ask it to compress punctuation
  // where the text is East Asian): where the source sets the mark so too,
  // it is planned with that advance; else the fit would take the blank half
  // away as spacing, Word would take it once more and the marks would
  // overprint.
  if (measurement.advances.size() == n && n > 0 && measurement.size > 0.0 && run_scalars == n && geometry != nullptr &&
      geometry->glyph_offsets.size() == n) {
    const double em = measurement.size;
    std::vector<double> source_advances(n, INFINITY);  // the last glyph's is not known yet
    for (std::uint64_t i = 0; i + 1 < n; ++i)
      source_advances[i] = geometry->glyph_offsets[i + 1] - geometry->glyph_offsets[i];
    const bool line_start = offset && std::abs(*offset) <= kFitConvergenceTolerance && group.members.empty();
    measurement.width -= CompressFullWidthPunctuation(scalars, measurement.advances, em, line_start, source_advances);
    // A closing mark that ended the run before, against this run's mark,
    // gives its blank half where the source starts this run half an em
    // early.
    const bool mark_follows = IsOpeningFullWidthMark(scalars[0]) || IsClosingFullWidthMark(scalars[0]);
    if (mark_follows && IsClosingFullWidthMark(group.last_scalar) && !group.members.empty() && offset &&
        run.left - cursor_before <= -0.45 * em) {
      WidthFitConstraint* before = MutableConstraintOf(plan, group.members.back());
      if (before != nullptr && !before->glyph_advances.empty() && before->glyph_advances.back() > 0.5 * em) {
        before->glyph_width -= before->glyph_advances.back() - 0.5 * em;
        before->glyph_advances.back() = 0.5 * em;
      }
    }
  }
  const bool n_advances = measurement.advances.size() == n;
  const bool preserve = offset && !actual_text && matched && geometry->glyph_count == run_scalars && n_advances &&
                        optical_ok && !layout::NeedsComplexShaping(text);

  SourceTextEmissionClass classification = ClassifySourceTextEmission(run, text, slice);
  classification.proven_scalar_target_font = IsUsableProfileAdvances(measurement, n, context);
  const std::optional<WordFontContext> record_context =
      FeedbackHoldsObservations(plan) && IsEmissionEligible(classification) ? context : std::nullopt;

  // Feedback that says Word moved single glyphs of this run.
  bool atomic = false;
  bool observed = false;
  if (feedback != nullptr && slice.source_text && slice.located && n > 0) {
    for (std::uint64_t k = 0; k < n && !atomic; ++k) {
      const auto key = KeyOfScalar(slice, k);
      if (!UnderPolicy(feedback->atomic_glyph_keys, key)) continue;
      atomic = preserve || (record_context && UnderPolicy(feedback->target_origin_keys, key) &&
                            FindGlyphObservation(*feedback, *key, record_context->font_identity));
    }
  }
  if (record_context && n > 1) {
    for (std::uint64_t k = 0; k < n && !observed; ++k) {
      const std::uint64_t end = k + 1 < n ? starts[k + 1] : text.size();
      const layout::SourceTextSlice sub = layout::SliceTextRun(slice, text, starts[k], end);
      if (!layout::IsSourceTextSliceMatched(sub) || !sub.located) continue;
      const auto key = KeyOfScalar(sub, 0);
      if (!key || !(preserve || UnderPolicy(feedback->target_origin_keys, key))) continue;
      const auto error = FindGlyphObservation(*feedback, *key, record_context->font_identity);
      observed = error && std::abs(*error) > 1e-9;
    }
  }

  const double measured = measurement.width;
  const std::vector<double>& advances = measurement.advances;
  const bool controls = HasLineControl(text);
  std::vector<Piece> pieces;
  std::vector<std::uint64_t> splits;
  const auto prefix_advances = [&] { return std::vector<double>(advances.begin(), advances.end() - 1); };
  // One captured pointer keeps the lookup inside std::function's own
  // storage: no allocation per recorded run.
  const struct {
    bool per_character;
    GlyphMetricsCache& cache;
    const layout::TextRun& run;
    std::uint16_t override_bits;
  } lookup{per_character, cache, run, override_bits};
  const CalibratedLookup calibrated_for = [&lookup](std::string_view piece) {
    return lookup.per_character ? LookupRunProfileAdvances(lookup.cache, lookup.run, piece, lookup.override_bits)
                                : std::vector<CalibratedWidthSample>{};
  };

  const std::vector<double>* origins = geometry != nullptr ? &geometry->glyph_offsets : nullptr;
  const bool origin_per_scalar = origins != nullptr && origins->size() == run_scalars;
  // Internal glyph anchors: each glyph its own Word run at its source origin.
  if (offset && (preserve || atomic || observed) && geometry != nullptr && n >= 2 && origin_per_scalar &&
      n_advances && !controls) {
    const bool composable = core::platform::IsValidUtf8(text) && !layout::NeedsComplexShaping(text);
    const GlyphOrigins glyphs{advances,          *origins,   text,           starts, scale,
                              preferred_spacing, whitespace, calibrated_for, composable};
    WidthFitCandidate candidate;
    const double deviation = glyphs.Deviation(0, n - 1, &candidate);

    bool usable = std::abs((*origins)[0]) <= kAnchorTie;
    for (std::uint64_t j = 0; j < n && usable; ++j) {
      const double origin = (*origins)[j];
      usable = std::isfinite(origin) && origin >= 0.0 && (j == 0 || origin >= (*origins)[j - 1]) &&
               *offset + origin < group.target_width;
    }
    const bool size_moved = binding && !candidate.calibrated &&
                            std::abs(run.font_size - measurement.size) > std::max(run.font_size, 1.0) * 0x1p-49;
    std::vector<std::uint64_t> piece_starts;
    if (usable && (atomic || observed)) {
      // Feedback says Word moved single glyphs: each glyph its own run.
      for (std::uint64_t j = 0; j < n; ++j) piece_starts.push_back(j);
    } else if (usable && preserve &&
               (size_moved || deviation > kGlyphDeviation || candidate.scale_percent != scale)) {
      piece_starts = HeldPieceStarts(glyphs, scalars);
    }
    if (piece_starts.size() > 1) {
      for (std::size_t k = 0; k < piece_starts.size(); ++k) {
        const std::uint64_t first = piece_starts[k];
        const std::uint64_t end = k + 1 < piece_starts.size() ? piece_starts[k + 1] : n;
        std::vector<double> piece_advances(advances.begin() + first, advances.begin() + end);
        const double width = std::accumulate(piece_advances.begin(), piece_advances.end(), 0.0);
        pieces.push_back({first, end - first,
                          MakeConstraint(width, end - first, scale, preferred_spacing, *offset + (*origins)[first],
                                         whitespace, std::move(piece_advances), preserve)});
        if (k > 0) splits.push_back(starts[first]);
      }
      stats.internal_glyph_anchor_splits += piece_starts.size() - 1;
    }
  }
  // Terminal glyph: the last glyph placed at its own source origin.
  if (pieces.empty() && preserve && n >= 2 &&
      (origin_per_scalar || (n == run_scalars && geometry->last_glyph_width)) && geometry->character_spacing &&
      n_advances && !controls) {
    const double last_origin = origin_per_scalar ? (*origins)[n - 1] : geometry->extent - *geometry->last_glyph_width;
    if (std::isfinite(last_origin) && last_origin > 0.0 && *offset + last_origin < group.target_width) {
      const double last = advances.back();
      pieces.push_back({0, n - 1,
                        MakeConstraint(measured - last, n - 1, scale, preferred_spacing, offset, whitespace,
                                       prefix_advances(), true)});
      pieces.push_back({n - 1, 1, MakeConstraint(last, 1, scale, 0, *offset + last_origin, whitespace, {last}, true)});
      splits.push_back(starts[n - 1]);
      ++stats.terminal_glyph_splits;
    }
  }
  // Quantization: a lone first run whose spacing steps cannot meet its
  // group's width lets its last glyph take up the rest. A run that starts
  // at its group's anchor and alone spans the group's width meets the same
  // steps; nothing else can be anchored in that group, so its last glyph
  // goes unanchored and the group is solved as an unanchored one, whose
  // start the group's own anchor still holds.
  const bool fills_anchored_group = offset && std::abs(*offset) <= kAnchorTie &&
                                    std::abs(*offset + run.width - group.target_width) <= kFitConvergenceTolerance &&
                                    !record_context;
  if (pieces.empty() && (!offset || fills_anchored_group) && n >= 2 && n_advances && group.members.empty() &&
      !layout::NeedsComplexShaping(text) && !controls) {
    const std::vector<WidthFitConstraint> alone{
        MakeConstraint(measured, n, scale, preferred_spacing, offset, whitespace, advances, false)};
    const TextWidthFit fit = SolveTextWidthFit(group.target_width, alone, 8);
    if (fit.valid && !fit.converged) {
      const double last = advances.back();
      pieces.push_back({0, n - 1,
                        MakeConstraint(measured - last, n - 1, scale, preferred_spacing, offset, whitespace,
                                       prefix_advances(), false)});
      pieces.push_back(
          {n - 1, 1, MakeConstraint(last, 1, scale, preferred_spacing, std::nullopt, whitespace, {last}, false)});
      splits.push_back(starts[n - 1]);
      ++stats.unanchored_quantization_splits;
    }
  }
  if (pieces.empty()) {
    // The advances' last use: the constraint takes them over.
    pieces.push_back({0, n,
                      MakeConstraint(measured, n, scale, preferred_spacing, offset, whitespace,
                                     std::move(measurement.advances), preserve)});
  }

  const bool keep_context = (plan.tracking || record_context || ProfileHoldsContextSamples(plan)) && per_character;
  std::uint32_t context_number = 0;
  if (keep_context && context) {
    if (plan.font_contexts.empty() || plan.font_contexts.back() != *context) plan.font_contexts.push_back(*context);
    context_number = static_cast<std::uint32_t>(plan.font_contexts.size());
  }
  for (Piece& piece : pieces) {
    const std::uint64_t begin = piece.first < n ? starts[piece.first] : text.size();
    const std::uint64_t end = piece.first + piece.count < n ? starts[piece.first + piece.count] : text.size();
    const std::string_view piece_text = text.substr(begin, end - begin);
    const layout::SourceTextSlice piece_slice = layout::SliceTextRun(slice, text, begin, end);
    const bool piece_verified = layout::IsSourceTextSliceMatched(piece_slice) && piece_slice.located;
    const auto first_key = KeyOfScalar(piece_slice, 0);
    WidthFitConstraint& constraint = piece.constraint;
    if (constraint.source_offset && record_context && piece_verified &&
        (constraint.preserve_scale || (feedback != nullptr && UnderPolicy(feedback->target_origin_keys, first_key)))) {
      if (const auto error = FindGlyphObservation(*feedback, *first_key, record_context->font_identity)) {
        constraint.target_offset = *constraint.source_offset - *error;
      }
    }
    constraint.calibrated_responses = calibrated_for(piece_text);

    WidthRun& width_run = plan.runs.emplace_back();
    width_run.group_id = group_id;
    const bool preserve_scale = constraint.preserve_scale;
    plan.constraints.push_back(std::move(constraint));
    if (plan.reporting) {
      WidthRunDetail& detail = plan.run_details.emplace_back();
      width_run.detail = static_cast<std::uint32_t>(plan.run_details.size());
      detail.source_slice = piece_slice;
      detail.explicit_target_origin = preserve_scale;
      detail.emission_classification = CheckEmissionSubrange(classification, slice, piece_slice, piece.count);
      if (feedback != nullptr && context && piece_slice.source_text && piece_slice.located) {
        detail.requested_error = FindGlyphObservation(*feedback, *first_key, context->font_identity);
        detail.explicit_target_origin =
            preserve_scale || UnderPolicy(feedback->target_origin_keys, first_key);
      }
      detail.requires_visible_observation = !layout::IsWhiteSpaceOnly(piece_text);
    }
    if (keep_context) {
      width_run.font_context = context_number;
      if (ProfileHoldsContextSamples(plan)) {
        plan.run_texts.emplace_back(piece_text);
        width_run.text = static_cast<std::uint32_t>(plan.run_texts.size());
      }
    }
    group.members.push_back(plan.runs.size() - 1);
  }
  if (!scalars.empty()) group.last_scalar = scalars.back();
  return splits;
}

void RecordWordPlanFault(WordPlan& plan, std::string_view message) {
  ++plan.faults;
  if (plan.fault_message.empty()) plan.fault_message = message;
}

namespace {

// A solved run's constraint is read by the solver and by the plan report
// only; a plan held to the end of the document gives the constraints back
// once every group is solved when no report will be written. Runs are
// recorded into unsolved groups only, so none of them is still pending.
void ReleaseSolvedConstraints(WordPlan& plan) {
  if (plan.reporting || plan.solved_groups != plan.groups.size()) return;
  plan.constraints.clear();
  plan.first_constraint = plan.runs.size();
}

}  // namespace

core::Result<void> SolveWidthGroups(WordPlan& plan) {
  if (plan.faults != 0) {
    return core::MakeErrorResult(core::Internal, plan.fault_message.empty() ? kInvalidGroup : plan.fault_message);
  }
  auto& stats = plan.statistics;
  // Refilled for every group: a story solves thousands of small groups.
  std::vector<WidthFitConstraint> constraints;
  std::vector<WidthFitContext> contexts;
  for (std::uint64_t index = plan.solved_groups; index < plan.groups.size(); ++index) {
    const TextWidthGroup& group = plan.groups[index];
    const std::uint64_t id = index + 1;
    if (group.members.empty()) continue;
    constraints.clear();
    constraints.reserve(group.members.size());
    // Lent to the solver and given back below, not copied.
    for (const auto member : group.members) constraints.push_back(std::move(*MutableConstraintOf(plan, member)));

    // Observed anchors hold only when they keep the group's order and start.
    const bool any_target =
        std::any_of(constraints.begin(), constraints.end(), [](const auto& c) { return c.target_offset.has_value(); });
    if (any_target) {
      bool accepted = true;
      std::optional<double> previous;
      for (const auto& c : constraints) {
        const std::optional<double> effective = c.target_offset ? c.target_offset : c.source_offset;
        if (!effective || !std::isfinite(*effective) || (previous && *effective < *previous - kAnchorTie) ||
            *effective > group.target_width + kAnchorTie) {
          accepted = false;
          break;
        }
        previous = effective;
      }
      const auto first = constraints.front().target_offset ? constraints.front().target_offset
                                                             : constraints.front().source_offset;
      accepted = accepted && std::abs(*first) <= 0.05;
      if (accepted) {
        ++stats.observed_anchor_groups;
        for (const auto& c : constraints) {
          if (!c.target_offset) continue;
          ++stats.observed_anchor_records;
          stats.maximum_target_anchor_correction =
              std::max(stats.maximum_target_anchor_correction, std::abs(*c.target_offset - *c.source_offset));
        }
      } else {
        ++stats.rejected_anchor_groups;
        for (auto& c : constraints) c.target_offset.reset();
        for (const auto member : group.members) plan.runs[member].rejected_group_constraints = true;
      }
    }

    TextWidthFit fit;
    if (!ProfileHoldsContextSamples(plan)) {
      fit = SolveTextWidthFit(group.target_width, constraints, 8);
    } else {
      // The profiled solve starts from the plain solve itself.
      contexts.clear();
      contexts.reserve(group.members.size());
      for (const auto member : group.members) {
        const WordFontContext* font_context = FontContextOf(plan, plan.runs[member]);
        contexts.push_back({font_context ? std::optional<WordFontContext>(*font_context) : std::nullopt,
                            TextOf(plan, plan.runs[member])});
      }
      ProfiledTextWidthFit profiled =
          SolveProfiledTextWidthFit(group.target_width, constraints, contexts, *plan.width_profile);
      fit = std::move(profiled.fit);
      for (std::size_t k = 0; k < profiled.constraints.size(); ++k) constraints[k] = std::move(profiled.constraints[k]);
      stats.context_iterations += profiled.context_iterations;
      if (profiled.context_applied) ++stats.context_groups;
      if (!profiled.stable) ++stats.context_unstable_groups;
    }
    for (std::size_t k = 0; k < constraints.size(); ++k) {
      *MutableConstraintOf(plan, group.members[k]) = std::move(constraints[k]);
    }

    ++stats.solved_groups_with_runs;
    if (fit.passes != 0) {
      plan.width_refinement_measurements += fit.measurements;
      plan.width_refinement_commits += fit.steps.empty() ? 0 : fit.steps.size() - 1;
      plan.width_refinements.push_back({id, fit.passes, fit.measurements, fit.stop, std::move(fit.steps)});
    }
    if (fit.refined) ++stats.jointly_repaired_groups;
    if (fit.anchored) ++stats.source_anchored_groups;
    if (!fit.converged) ++stats.unresolved_groups;
    stats.maximum_width_residual = std::max(stats.maximum_width_residual, std::abs(fit.residual));
    stats.maximum_anchor_error = std::max(stats.maximum_anchor_error, fit.maximum_anchor_error);
    stats.maximum_predicted_source_anchor_error =
        std::max(stats.maximum_predicted_source_anchor_error, fit.maximum_source_anchor_error);
    if (!fit.converged) {
      plan.unresolved_groups.push_back({id, group.members.size(), group.target_width, fit.residual,
                                        fit.maximum_anchor_error, fit.valid,
                                        fit.anchored, fit.candidates});
    }
    for (std::size_t k = 0; k < group.members.size(); ++k) {
      WidthRun& run = plan.runs[group.members[k]];
      run.planned_fit = k < fit.candidates.size() ? fit.candidates[k] : WidthFitCandidate{};
      const WidthFitConstraint& constraint = ConstraintOf(plan, group.members[k]);
      if (!constraint.preserve_scale) continue;
      ++stats.source_scale_runs;
      const std::int32_t change = std::abs(run.planned_fit.scale_percent - constraint.preferred_scale);
      if (change != 0) ++stats.changed_source_scale_runs;
      stats.maximum_source_scale_change = std::max(stats.maximum_source_scale_change, change);
    }
  }
  plan.solved_groups = plan.groups.size();
  ReleaseSolvedConstraints(plan);
  return core::MakeValueResult();
}

void SolvePendingWidthGroups(WordPlan& plan) {
  // Refused only with a fault counted, which sealing reports.
  static_cast<void>(SolveWidthGroups(plan));
}

core::Result<void> SealWordPlan(WordPlan& plan) {
  if (plan.sealed) return core::MakeValueResult();
  if (auto solved = SolveWidthGroups(plan); !solved) return solved;
  plan.sealed = true;
  return core::MakeValueResult();
}

bool IsWordPlanSealed(const WordPlan& plan) { return plan.sealed; }

const WidthFitCandidate* ClaimPlannedWidthFit(WordPlan& plan, std::uint64_t run_id) {
  if (run_id == 0 || run_id > plan.runs.size()) {
    ++plan.faults;
    return nullptr;
  }
  auto& run = plan.runs[run_id - 1];
  if (run.group_id > plan.solved_groups || run.claimed) {
    ++plan.faults;
    return nullptr;
  }
  run.claimed = true;
  return &run.planned_fit;
}

core::Result<void> CheckPlannedWidthFits(const WordPlan& plan) {
  const bool all_claimed =
      std::all_of(plan.runs.begin(), plan.runs.end(), [](const WidthRun& r) { return r.claimed; });
  if (plan.faults == 0 && plan.solved_groups == plan.groups.size() && all_claimed) return core::MakeValueResult();
  return core::MakeErrorResult(core::Internal, plan.sealed_fault.empty() ? kUnclaimedFit : plan.sealed_fault);
}

WordPlanHandle TakeWordPlanRecords(WordPlan& plan) {
  auto part = std::make_unique<WordPlan>();
  part->tracking = plan.tracking;
  part->reporting = plan.reporting;
  part->width_profile = plan.width_profile;
  part->layout_feedback = plan.layout_feedback;
  part->groups = std::exchange(plan.groups, {});
  part->runs = std::exchange(plan.runs, {});
  part->constraints = std::exchange(plan.constraints, {});
  part->first_constraint = std::exchange(plan.first_constraint, 0);
  part->font_contexts = std::exchange(plan.font_contexts, {});
  part->run_texts = std::exchange(plan.run_texts, {});
  part->run_details = std::exchange(plan.run_details, {});
  part->faults = std::exchange(plan.faults, 0);
  part->fault_message = std::exchange(plan.fault_message, {});
  part->solved_groups = std::exchange(plan.solved_groups, 0);
  part->statistics = std::exchange(plan.statistics, {});
  part->unresolved_groups = std::exchange(plan.unresolved_groups, {});
  part->width_refinements = std::exchange(plan.width_refinements, {});
  part->width_refinement_measurements = std::exchange(plan.width_refinement_measurements, 0);
  part->width_refinement_commits = std::exchange(plan.width_refinement_commits, 0);
  return part;
}

namespace {

// Every counter adds up, every maximum takes the larger: each field of
// WordPlanStatistics is named here.
void AddWordPlanStatistics(WordPlanStatistics& into, const WordPlanStatistics& part) {
  into.solved_groups_with_runs += part.solved_groups_with_runs;
  into.source_anchored_groups += part.source_anchored_groups;
  into.unresolved_groups += part.unresolved_groups;
  into.per_character_runs += part.per_character_runs;
  into.shaped_runs += part.shaped_runs;
  into.estimated_runs += part.estimated_runs;
  into.style_fallback_runs += part.style_fallback_runs;
  into.missing_face_runs += part.missing_face_runs;
  into.missing_glyph_runs += part.missing_glyph_runs;
  into.glyph_load_failure_runs += part.glyph_load_failure_runs;
  into.maximum_width_residual = std::max(into.maximum_width_residual, part.maximum_width_residual);
  into.maximum_anchor_error = std::max(into.maximum_anchor_error, part.maximum_anchor_error);
  into.terminal_glyph_splits += part.terminal_glyph_splits;
  into.source_scale_runs += part.source_scale_runs;
  into.changed_source_scale_runs += part.changed_source_scale_runs;
  into.internal_glyph_anchor_splits += part.internal_glyph_anchor_splits;
  into.unanchored_quantization_splits += part.unanchored_quantization_splits;
  into.jointly_repaired_groups += part.jointly_repaired_groups;
  into.context_groups += part.context_groups;
  into.context_iterations += part.context_iterations;
  into.context_unstable_groups += part.context_unstable_groups;
  into.observed_anchor_records += part.observed_anchor_records;
  into.observed_anchor_groups += part.observed_anchor_groups;
  into.rejected_anchor_groups += part.rejected_anchor_groups;
  into.maximum_target_anchor_correction =
      std::max(into.maximum_target_anchor_correction, part.maximum_target_anchor_correction);
  into.maximum_predicted_source_anchor_error =
      std::max(into.maximum_predicted_source_anchor_error, part.maximum_predicted_source_anchor_error);
  into.maximum_source_scale_change = std::max(into.maximum_source_scale_change, part.maximum_source_scale_change);
}

template <typename T>
void AppendMoved(std::vector<T>& into, std::vector<T>& part) {
  if (into.empty() && into.capacity() < part.size()) {
    into = std::move(part);
    return;
  }
  into.insert(into.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
}

// The part's constraints after the plan's, keeping the plan's constraints
// those of its last runs: when both gave theirs back the plan's start after
// the part's runs; a part that gave back some of its own beside a plan that
// keeps its own fills their places with default ones (those runs are
// solved, and only a report reads a solved run's constraint).
void AppendConstraints(WordPlan& plan, WordPlan& part, std::uint64_t plan_runs) {
  if (plan.constraints.empty() && part.first_constraint != 0) {
    plan.first_constraint = plan_runs + part.first_constraint;
    plan.constraints = std::move(part.constraints);
    return;
  }
  if (plan.constraints.empty()) plan.first_constraint = plan_runs;
  plan.constraints.resize(plan.constraints.size() + part.first_constraint);
  AppendMoved(plan.constraints, part.constraints);
}

}  // namespace

WordPlanOffsets AppendWordPlanRecords(WordPlan& plan, WordPlan&& part) {
  const WordPlanOffsets offsets{plan.groups.size(), plan.runs.size()};
  // A run of the part names its font context by position; the part's first
  // context is the plan's last when the recorder would have shared it.
  const bool shares_first_context =
      !plan.font_contexts.empty() && !part.font_contexts.empty() && plan.font_contexts.back() == part.font_contexts.front();
  const std::uint64_t context_offset = plan.font_contexts.size() - (shares_first_context ? 1 : 0);
  const auto text_offset = static_cast<std::uint32_t>(plan.run_texts.size());
  const auto detail_offset = static_cast<std::uint32_t>(plan.run_details.size());
  for (TextWidthGroup& group : part.groups) {
    for (std::uint64_t& member : group.members) member += offsets.runs;
  }
  for (WidthRun& run : part.runs) {
    run.group_id += offsets.groups;
    if (run.font_context != 0) run.font_context = static_cast<std::uint32_t>(run.font_context + context_offset);
    if (run.text != 0) run.text += text_offset;
    if (run.detail != 0) run.detail += detail_offset;
  }
  for (UnresolvedWidthGroup& group : part.unresolved_groups) group.group_id += offsets.groups;
  for (WidthRefinementRecord& record : part.width_refinements) record.group_id += offsets.groups;
  // The groups a part leaves unsolved (it holds a fault) keep every later
  // group unsolved, as one plan recording them in order would.
  const bool solved_so_far = plan.solved_groups == plan.groups.size();
  AppendMoved(plan.groups, part.groups);
  AppendMoved(plan.runs, part.runs);
  AppendConstraints(plan, part, offsets.runs);
  if (shares_first_context) part.font_contexts.erase(part.font_contexts.begin());
  AppendMoved(plan.font_contexts, part.font_contexts);
  AppendMoved(plan.run_texts, part.run_texts);
  AppendMoved(plan.run_details, part.run_details);
  AppendMoved(plan.unresolved_groups, part.unresolved_groups);
  AppendMoved(plan.width_refinements, part.width_refinements);
  if (solved_so_far) plan.solved_groups = offsets.groups + part.solved_groups;
  plan.faults += part.faults;
  if (plan.fault_message.empty()) plan.fault_message = std::move(part.fault_message);
  AddWordPlanStatistics(plan.statistics, part.statistics);
  plan.width_refinement_measurements += part.width_refinement_measurements;
  plan.width_refinement_commits += part.width_refinement_commits;
  return offsets;
}

std::uint64_t ClampedTwipsSpan(std::int64_t start, std::int64_t end) {
  start = std::max<std::int64_t>(start, 0);
  end = std::max<std::int64_t>(end, 0);
  return end > start ? static_cast<std::uint64_t>(end - start) : 0;
}

namespace {

bool IsOwnFaceMeasurement(const TextRunMeasurement& measurement) {
  return measurement.method == MeasureMethod::kPerCharacter && measurement.exact_style && measurement.status == MeasureStatus::kMeasured &&
         measurement.face_source == 1;
}

}  // namespace

bool VerifyMeasuredRunAdvances(WordPlan& plan, const layout::TextRun& run, std::string_view text) {
  if (!WordState(run).target_advances) return false;
  const TextRunMeasurement measurement = MeasureTextRun(MetricsCacheOf(plan), run, text);
  return IsOwnFaceMeasurement(measurement) && measurement.advances == *WordState(run).target_advances;
}

std::optional<std::string> ResolveVerifiedFaceIdentity(WordPlan& plan, const layout::TextRun& run,
                                                       std::string_view text) {
  if (!WordState(run).target_advances) return std::nullopt;
  GlyphMetricsCache& cache = MetricsCacheOf(plan);
  const TextRunMeasurement measurement = MeasureTextRun(cache, run, text);
  const std::optional<WordFontContext> context = BuildWordFontContext(cache, run, 0);
  if (!context || !IsUsableProfileAdvances(measurement, layout::CountUtf8CodePoints(text), context) ||
      measurement.advances != *WordState(run).target_advances) {
    return std::nullopt;
  }
  return context->font_identity;
}

}  // namespace nxpdf::docx
