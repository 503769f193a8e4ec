// The text-width fit: the Word character scale (w:w, percent) and character
// spacing (w:spacing, twips) of every run of a group so that Word sets the
// group at the width the source shows, each run starting where the source
// anchors it. Widths are points; a spacing of s twips adds s / 20 points
// after every character.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "docx/planning/metrics/glyph_metrics.h"
#include "docx/planning/metrics/width_profile.h"

namespace nxpdf::docx {

// One fit of a run: character scale for w:w, spacing for w:spacing.
struct WidthFitCandidate {
  std::int32_t scale_percent = 100;
  std::int32_t spacing_twips = 0;
  bool calibrated = false;  // the width comes from a calibrated sample
};

// One run of a group, in group order, as the solver sees it.
// The flags sit together: a plan holds one of these per width run.
struct WidthFitConstraint {
  double glyph_width = 0.0;         // points at scale 100, spacing 0
  std::uint64_t characters = 1;     // characters the spacing applies to
  std::int32_t preferred_scale = 100;
  std::int32_t preferred_spacing = 0;  // twips
  std::optional<double> source_offset;  // from the group's left edge
  std::optional<double> target_offset;  // replaces the source offset as anchor
  std::vector<double> glyph_advances;  // empty or one per character
  std::vector<CalibratedWidthSample> calibrated_responses;
  bool whitespace = false;
  bool preserve_scale = false;
};

struct WidthRefinementStep {
  std::uint64_t pass = 0;  // 0: the state before the first pass
  std::uint64_t changed_run = 0;  // 1-based
  double measured_width = 0.0;
  double residual = 0.0;
  double maximum_anchor_error = 0.0;
  std::uint64_t compensating_run = 0;  // 1-based; 0 when one run changed
};

// Why the refinement stopped; the texts are the report's.
inline constexpr std::string_view kFitStopNotNeeded = "not_needed";
inline constexpr std::string_view kFitStopConverged = "converged";
inline constexpr std::string_view kFitStopIterationLimit = "iteration_limit";
inline constexpr std::string_view kFitStopMeasurementLimit = "measurement_limit";
inline constexpr std::string_view kFitStopNoImprovingCandidate = "no_improving_candidate";

struct TextWidthFit {
  std::vector<WidthFitCandidate> candidates;  // one per constraint
  double measured_width = 0.0;
  double residual = 0.0;  // target minus measured
  double maximum_anchor_error = 0.0;
  double maximum_source_anchor_error = 0.0;
  bool anchored = false;
  bool refined = false;
  bool valid = false;
  bool converged = false;
  std::vector<WidthRefinementStep> steps;
  std::uint64_t passes = 0;
  std::uint64_t measurements = 0;
  std::string_view stop = kFitStopNotNeeded;  // one of the texts above
};

// Tolerances shared by the solver, the refinement and the plan.
inline constexpr double kFitConvergenceTolerance = 0.050000001;
inline constexpr double kFitCandidateTolerance = 0.025000001;

// Predicted Word width of the run under the candidate: a calibrated sample's
// width (+infinity without one), else the nominal width from the advances.
double PredictFitCandidateWidth(const WidthFitConstraint& constraint, const WidthFitCandidate& candidate);

// Solves one group. Never throws: malformed constraints or a target that is
// not finite and positive give an invalid fit with the initial candidates.
TextWidthFit SolveTextWidthFit(double target_width, std::span<const WidthFitConstraint> constraints,
                               std::uint64_t pass_limit);

// The bounded local search that finishes a valid, unconverged fit.
TextWidthFit RefineTextWidthFit(TextWidthFit fit, double target_width,
                                std::span<const WidthFitConstraint> constraints, std::uint64_t pass_limit);

// The profiled fit: calibrated widths that depend on the runs around a run.

// One per constraint: the run's Word font context and its text.
struct WidthFitContext {
  std::optional<WordFontContext> font_context;
  std::string_view text;
};

// The run before or after a looked-up run: the profile's neighbour record.
using WidthFitNeighbour = WordWidthProfileNeighbour;

struct ProfiledTextWidthFit {
  TextWidthFit fit;
  // The looked-up constraints when the context passes found a fixed point,
  // else the caller's.
  std::vector<WidthFitConstraint> constraints;
  std::uint64_t context_iterations = 0;
  bool stable = false;           // the context passes reached a fixed point
  bool context_applied = false;  // some lookup changed a run's samples
};

// The neighbour of run `index` on one side under the current candidates;
// none at the group's ends and for a run without context, with empty text or
// with text that needs shaping.
std::optional<WidthFitNeighbour> BuildWidthFitNeighbour(std::span<const WidthFitContext> contexts,
                                                        std::span<const WidthFitCandidate> candidates,
                                                        std::size_t index, bool previous);

// The calibrated samples of a text in its font context between its
// neighbours.
using WidthProfileLookup = std::function<std::vector<CalibratedWidthSample>(
    const WordFontContext&, std::string_view, const std::optional<WidthFitNeighbour>&,
    const std::optional<WidthFitNeighbour>&)>;

// Solves, then re-solves with the profile's context samples until the fit
// no longer changes (at most 6 passes).
ProfiledTextWidthFit SolveProfiledTextWidthFit(double target_width, std::span<const WidthFitConstraint> constraints,
                                               std::span<const WidthFitContext> contexts,
                                               const WordWidthProfile& profile);
// The same over any lookup; `has_context_samples` enables the passes.
ProfiledTextWidthFit SolveProfiledTextWidthFit(double target_width, std::span<const WidthFitConstraint> constraints,
                                               std::span<const WidthFitContext> contexts, bool has_context_samples,
                                               const WidthProfileLookup& lookup);

}  // namespace nxpdf::docx
