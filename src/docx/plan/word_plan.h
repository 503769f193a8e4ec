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

#include "docx/document.h"
#include "docx/plan/source_text_emission.h"
#include "layout/page.h"

namespace nxpdf::docx {

// One fit of a width run: character scale for w:w, spacing for w:spacing.
struct WidthFitCandidate {
  std::int32_t scale_percent = 100;
  std::int32_t spacing_twips = 0;
  std::uint8_t calibrated = 0;
};

struct TextWidthGroup {
  double target_width = 0.0;           // points
  std::vector<std::uint64_t> members;  // 0-based run indexes, recording order
  std::optional<double> source_anchor;
  double source_cursor = 0.0;
};

struct WidthRun {
  std::uint64_t group_id = 0;  // 1-based
  WidthFitCandidate planned_fit;
  std::uint8_t claimed = 0;
  std::string text;
  std::uint8_t requires_visible_observation = 0;
};

struct UnresolvedWidthGroup {
  std::uint64_t group_id = 0;
  std::uint64_t run_count = 0;
  double target_width = 0.0;
  double residual = 0.0;
  double maximum_anchor_error = 0.0;
  std::uint8_t valid = 0;
  std::uint8_t anchored = 0;
  std::vector<WidthFitCandidate> fits;
};

struct WordPlan {
  std::unique_ptr<SourceTextEmissionTracker> emission_tracker;  // only while tracking
  std::uint8_t tracking = 0;
  std::uint8_t sealed = 0;
  std::shared_ptr<const WordWidthProfile> width_profile;
  std::shared_ptr<const WordLayoutFeedback> layout_feedback;
  std::vector<TextWidthGroup> groups;  // id = index + 1
  std::vector<WidthRun> runs;          // id = index + 1
  std::uint64_t faults = 0;
  std::uint64_t solved_groups = 0;  // groups 1..n are solved
  std::uint64_t solved_groups_with_runs = 0;
  std::uint64_t source_anchored_groups = 0;
  std::vector<UnresolvedWidthGroup> unresolved_groups;
};

using WordPlanHandle = std::unique_ptr<WordPlan>;

WordPlanHandle CreateWordPlan(const Document& document, bool tracking);
void DestroyWordPlan(WordPlanHandle& plan);

// Returns the new group's id (the group count).
std::uint64_t AddWidthGroup(WordPlan& plan, double target_width, std::optional<double> source_anchor);

// Records `text` of `run` as width runs of group `group_id`; returns the byte
// offsets at which the writer starts a further Word run (each with the next
// run id). `first_run_id` receives the first run's id, 0 when nothing was
// recorded (an invalid or already solved group counts a fault).
std::vector<std::uint64_t> RecordWidthRun(WordPlan& plan, std::uint64_t group_id,
                                          const layout::TextRun& run, std::string_view text,
                                          double spacing, std::uint64_t* first_run_id,
                                          std::optional<bool> complex_override = std::nullopt);

// The id of the new source-text emission record (source_text_emission.h);
// 0 without emission tracking. Without a slice, the text's own slice of the
// run's source text is taken.
std::uint64_t RegisterSourceObservation(WordPlan& plan, const layout::TextRun& run,
                                        std::string_view text,
                                        std::optional<bool> complex_override = std::nullopt);
std::uint64_t RegisterSourceObservation(WordPlan& plan, const layout::TextRun& run, std::string_view text,
                                        const layout::SourceTextSlice& slice,
                                        std::optional<bool> complex_override);

bool SolveWidthGroups(WordPlan& plan, std::string* error);
bool SealWordPlan(WordPlan& plan, std::string* error);
bool IsWordPlanSealed(const WordPlan& plan);
const WidthFitCandidate* ClaimPlannedWidthFit(WordPlan& plan, std::uint64_t run_id);
void CountSourceTextEmission(WordPlan& plan, std::uint64_t source_record_id);
bool CheckPlannedWidthFits(const WordPlan& plan, std::string* error);
std::string GetEmittedSourceTextTrace(const WordPlan& plan);

// Whether the page's flow plan lets paragraph `paragraph_index` flow.
bool IsParagraphFlowing(const PageFlowPlan& plan, std::uint64_t paragraph_index);

// end - start with both clamped below at 0; 0 when not positive.
std::uint64_t ClampedTwipsSpan(std::int64_t start, std::int64_t end);

}  // namespace nxpdf::docx
