// The Word plan: every text width the writer promises to reproduce. Groups
// and width runs are recorded while the stories compile, solved into planned
// fits before any run XML is written, then claimed once per emitted run.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "docx/model/document.h"
#include "docx/planning/metrics/glyph_metrics.h"
#include "docx/planning/metrics/layout_feedback.h"
#include "docx/planning/metrics/text_width_fit.h"
#include "docx/planning/placement/source_text_emission.h"
#include "layout/analysis/source_text.h"
#include "layout/page.h"

namespace nxpdf::docx {

struct TextWidthGroup {
  double target_width = 0.0;           // points
  std::vector<std::uint64_t> members;  // 0-based run indexes, recording order
  std::optional<double> source_anchor;
  double source_cursor = 0.0;  // where the next run is expected to start
  std::uint32_t last_scalar = 0;  // the last scalar recorded, 0 before the first
};

// What the plan report tells of a width run beyond its fit: kept only by a
// plan that reports, so that the record every run writes stays small.
struct WidthRunDetail {
  bool requires_visible_observation = false;
  bool explicit_target_origin = false;
  SourceTextEmissionClass emission_classification;
  std::optional<double> requested_error;  // feedback's observed error, points
  layout::SourceTextSlice source_slice;
};

// One per recorded piece of text, and a page of text records thousands,
// each held until the document part is written: the record keeps what the
// writer claims, and what only some plans or some steps keep (the solver's
// constraint, the font context, the text, the report's detail) lives in the
// plan's tables.
struct WidthRun {
  WidthFitCandidate planned_fit;  // {100, 0} until the group is solved
  bool claimed = false;
  bool rejected_group_constraints = false;
  std::uint64_t group_id = 0;  // 1-based
  std::uint32_t font_context = 0;  // 1-based in the plan's font contexts; 0: none
  std::uint32_t text = 0;  // 1-based in the plan's run texts; 0: not kept
  std::uint32_t detail = 0;  // 1-based in the plan's run details; 0: not kept
};

// A group whose fit did not converge, kept with the candidates it got.
struct UnresolvedWidthGroup {
  std::uint64_t group_id = 0;
  std::uint64_t run_count = 0;
  double target_width = 0.0;
  double residual = 0.0;
  double maximum_anchor_error = 0.0;
  bool valid = false;
  bool anchored = false;
  std::vector<WidthFitCandidate> fits;
};

struct WidthRefinementRecord {
  std::uint64_t group_id = 0;
  std::uint64_t passes = 0;
  std::uint64_t measurements = 0;
  std::string_view stop;  // one of the fit's stop texts
  std::vector<WidthRefinementStep> steps;
};

// What recording and solving did, for the plan report.
struct WordPlanStatistics {
  std::uint64_t solved_groups_with_runs = 0;
  std::uint64_t source_anchored_groups = 0;
  std::uint64_t unresolved_groups = 0;
  std::uint64_t per_character_runs = 0;
  std::uint64_t shaped_runs = 0;
  std::uint64_t estimated_runs = 0;
  std::uint64_t style_fallback_runs = 0;
  std::uint64_t missing_face_runs = 0;
  std::uint64_t missing_glyph_runs = 0;
  std::uint64_t glyph_load_failure_runs = 0;
  double maximum_width_residual = 0.0;
  double maximum_anchor_error = 0.0;
  std::uint64_t terminal_glyph_splits = 0;
  std::uint64_t source_scale_runs = 0;
  std::uint64_t changed_source_scale_runs = 0;
  std::uint64_t internal_glyph_anchor_splits = 0;
  std::uint64_t unanchored_quantization_splits = 0;
  std::uint64_t jointly_repaired_groups = 0;
  std::uint64_t context_groups = 0;
  std::uint64_t context_iterations = 0;
  std::uint64_t context_unstable_groups = 0;
  std::uint64_t observed_anchor_records = 0;
  std::uint64_t observed_anchor_groups = 0;
  std::uint64_t rejected_anchor_groups = 0;
  double maximum_target_anchor_correction = 0.0;
  double maximum_predicted_source_anchor_error = 0.0;
  std::int32_t maximum_source_scale_change = 0;
};

struct WordPlan {
  // First member: a plan serves wherever a metrics cache is asked for.
  GlyphMetricsCacheHandle metrics_cache;
  std::unique_ptr<SourceTextEmissionTracker> emission_tracker;  // only while tracking
  bool tracking = false;
  bool reporting = false;  // the plan report will be written: keep run details
  bool sealed = false;
  std::shared_ptr<const WordWidthProfile> width_profile;
  std::shared_ptr<const WordLayoutFeedback> layout_feedback;
  std::vector<TextWidthGroup> groups;  // id = index + 1
  std::vector<WidthRun> runs;          // id = index + 1
  std::uint64_t expected_runs = 0;     // what the list is first reserved for
  // The solver's input for runs first_constraint + 1 .. runs.size(), in run
  // order. A plan that reports keeps every run's (first_constraint stays
  // 0); any other gives them back once their groups are solved, since
  // nothing after the solve reads them.
  std::vector<WidthFitConstraint> constraints;
  std::uint64_t first_constraint = 0;
  // The font contexts the runs name, each once in a row (runs of one text
  // share theirs), and the texts kept when the width profile holds context
  // samples.
  std::vector<WordFontContext> font_contexts;
  std::vector<std::string> run_texts;
  std::vector<WidthRunDetail> run_details;
  std::uint64_t faults = 0;
  // The message of the first fault a planner recorded with one
  // (RecordWordPlanFault); solving and sealing report it.
  std::string fault_message;
  // The message of the first record asked of the plan after it was sealed;
  // CheckPlannedWidthFits reports it.
  std::string sealed_fault;
  std::uint64_t solved_groups = 0;  // groups 1..n are solved
  WordPlanStatistics statistics;
  std::vector<UnresolvedWidthGroup> unresolved_groups;
  std::vector<WidthRefinementRecord> width_refinements;
  std::uint64_t width_refinement_measurements = 0;
  std::uint64_t width_refinement_commits = 0;
};

using WordPlanHandle = std::unique_ptr<WordPlan>;

// A tracking plan also reports; `reporting` alone keeps what the plan
// report needs without tracking emissions.
WordPlanHandle CreateWordPlan(const Document& document, bool tracking, bool reporting = false);
void DestroyWordPlan(WordPlanHandle& plan);

// The plan's glyph-metrics cache: a plan serves wherever a cache is asked for.
GlyphMetricsCache& MetricsCacheOf(WordPlan& plan);

// The 16-bit complex-script override of the metrics cache: high byte set
// when an explicit verdict is given, low byte the verdict.
std::uint16_t ComplexOverrideBits(std::optional<bool> complex_override);

// The run's font context and kept text; null and empty when the plan kept
// none for it.
const WordFontContext* FontContextOf(const WordPlan& plan, const WidthRun& run);
std::string_view TextOf(const WordPlan& plan, const WidthRun& run);
// The run's report detail; a default one when the plan kept none.
const WidthRunDetail& DetailOf(const WordPlan& plan, const WidthRun& run);
// The solver's constraint of run `index` (0-based); a default one once the
// plan has given it back. `run` must be one of the plan's runs.
const WidthFitConstraint& ConstraintOf(const WordPlan& plan, std::uint64_t index);
const WidthFitConstraint& ConstraintOf(const WordPlan& plan, const WidthRun& run);
WidthFitConstraint* MutableConstraintOf(WordPlan& plan, std::uint64_t index);

// A record asked of a sealed plan is refused as a fault: the caller gets
// nothing (0, or no offsets) and CheckPlannedWidthFits fails with the first
// such message. Returns whether `plan` is sealed.
bool RefuseRecordAfterSeal(WordPlan& plan, const char* message);

// Returns the new group's id (the group count); 0 on a sealed plan.
std::uint64_t AddWidthGroup(WordPlan& plan, double target_width, std::optional<double> source_anchor);

// Records `text` of `run` as width runs of group `group_id`; returns the byte
// offsets at which the writer starts a further Word run (each with the next
// run id). `first_run_id` receives the first run's id, 0 when nothing was
// recorded (an invalid or already solved group, or a sealed plan, counts a
// fault). Without a
// slice, the text's own slice of the run's source text is taken.
std::vector<std::uint64_t> RecordWidthRun(WordPlan& plan, std::uint64_t group_id,
                                          const layout::TextRun& run, std::string_view text,
                                          double spacing, std::uint64_t* first_run_id,
                                          const std::optional<layout::SourceTextSlice>& source_slice = std::nullopt,
                                          std::optional<bool> complex_override = std::nullopt);

// The id of the new source-text emission record (source_text_emission.h);
// 0 without emission tracking or on a sealed plan. Without a slice, the
// text's own slice of the run's source text is taken.
std::uint64_t RegisterSourceObservation(WordPlan& plan, const layout::TextRun& run,
                                        std::string_view text,
                                        std::optional<bool> complex_override = std::nullopt);
std::uint64_t RegisterSourceObservation(WordPlan& plan, const layout::TextRun& run, std::string_view text,
                                        const layout::SourceTextSlice& slice,
                                        std::optional<bool> complex_override);

// A broken plan met by a planner that goes on: counted as a fault of the
// plan, so that solving and sealing it fail with the first such message.
void RecordWordPlanFault(WordPlan& plan, std::string_view message);
// Gives every run of the groups added since the last solve its planned fit;
// fails only on a plan with a recorded fault.
core::Result<void> SolveWidthGroups(WordPlan& plan);
// SolveWidthGroups for a planner that reads the fits and goes on: a plan
// with a fault stays unsolved, and sealing it reports the fault.
void SolvePendingWidthGroups(WordPlan& plan);
// Solves the rest and seals; a failed solve leaves the plan recording.
core::Result<void> SealWordPlan(WordPlan& plan);
bool IsWordPlanSealed(const WordPlan& plan);
const WidthFitCandidate* ClaimPlannedWidthFit(WordPlan& plan, std::uint64_t run_id);
void CountSourceTextEmission(WordPlan& plan, std::uint64_t source_record_id);
core::Result<void> CheckPlannedWidthFits(const WordPlan& plan);
// Empty without emission tracking; fails as WriteEmittedSourceTextTrace.
core::Result<std::string> GetEmittedSourceTextTrace(const WordPlan& plan);

// What a plan recorded, moved out so that a story compiled in parts (each
// part into a plan of its own, on its own thread) can be joined in order:
// a fresh plan with `plan`'s settings and records and no metrics cache;
// `plan` is left with no records, keeping its cache for the next part.
// A plan that tracks emissions has no parts (its records hold ids of their own).
WordPlanHandle TakeWordPlanRecords(WordPlan& plan);

// Where the records of an appended part start in the plan it joined.
struct WordPlanOffsets {
  std::uint64_t groups = 0;  // add to a part's group id
  std::uint64_t runs = 0;    // add to a part's run id
};

// Appends `part`'s records after `plan`'s as though they had been recorded
// into `plan` right after its own: ids shift by the returned offsets, a
// font context equal to the plan's last one is shared, statistics add up
// (maxima take the larger), and the first fault message stays first.
WordPlanOffsets AppendWordPlanRecords(WordPlan& plan, WordPlan&& part);

// end - start with both clamped below at 0; 0 when not positive.
std::uint64_t ClampedTwipsSpan(std::int64_t start, std::int64_t end);
// Whether the text, measured per character in the run's own embedded face
// under its own style, gives exactly the run's planned target advances;
// false for a run without planned advances.
bool VerifyMeasuredRunAdvances(WordPlan& plan, const layout::TextRun& run, std::string_view text);
// The font identity of the run's Word font context when that measurement
// can stand for the target font and equals the planned advances.
std::optional<std::string> ResolveVerifiedFaceIdentity(WordPlan& plan, const layout::TextRun& run,
                                                       std::string_view text);


}  // namespace nxpdf::docx
