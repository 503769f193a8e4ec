// The Word paragraph properties a text container's paragraphs share, derived
// from the source geometry of its first paragraph, and the physical
// paragraph plan of a container under those properties.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "docx/model/document_flow.h"
#include "docx/planning/natural/natural_text_run.h"
#include "docx/planning/natural/physical_paragraph_plan.h"
#include "layout/page.h"

namespace nxpdf::docx {

// Lengths in points unless the name says twips. The paragraph writer copies
// most fields into "w:pPr"; a natural text plan keeps a copy to compare.
struct NaturalTextContext {
  bool valid = false;  // clear: every other field keeps its default
  bool natural = false;
  bool first_line_indented = false;
  bool literal_list_marker = false;
  bool column_bound = false;
  // A physical left-aligned container with usable source geometry: Word gets
  // 600 twips more room on the right so that no line wraps early.
  bool exact_source_glyphs = false;
  bool page_break_before = false;
  bool at_least_line_rule = false;  // "atLeast", else "exact"
  std::optional<std::uint64_t> paragraph_mark_run;
  bool word_wrap_off = false;
  std::optional<bool> kinsoku;
  std::int32_t alignment = 0;  // 0 left, 1 centre, 2 right, 3 both
  double left_x = 0.0;         // page x of the column's or body's left edge
  double right_indent = 0.0;
  std::optional<double> fitted_right_limit;  // page x
  bool optical_source_budget = false;
  std::int64_t left_indent_twips = 0;
  std::int64_t right_indent_twips = 0;
  std::optional<std::int64_t> first_line_indent_twips;
  std::int64_t hanging_indent_twips = 0;  // list paragraphs only
  std::int64_t space_before_twips = 0;
  std::int64_t space_after_twips = 0;
  std::int64_t line_pitch_twips = 0;  // at least 1 once valid
  // A page break and space before taken out of the paragraph: written as
  // empty spacer paragraphs before it.
  std::int64_t deferred_space_before_twips = 0;
  double deferred_x_offset = 0.0;  // from the column's left edge
  bool deferred_page_break = false;
  std::vector<WordTabStop> tab_stops;
};

struct NaturalContextOptions {
  bool list_paragraph = false;
  bool page_break_before = false;
  bool column_start = false;  // the paragraph starts a column
  double space_before = 0.0;
  double space_after = 0.0;
  bool code_block_detection = false;
};

// What the right-indent search of a natural container read besides its
// first paragraph's runs, and what it settled. Lengths in points.
struct NaturalRightIndentSearch {
  struct Inputs {
    const layout::Paragraph* paragraph = nullptr;  // the first paragraph searched
    bool single = false;
    bool list = false;  // the options' list flag
    bool fit_single_run_lines = false;
    bool first_line_indented = false;
    bool literal_list_marker = false;
    std::int32_t alignment = 0;
    double left_x = 0.0;
    double available = 0.0;
    double left_offset = 0.0;
    double left = 0.0;
    double right = 0.0;
    std::optional<double> median;
    std::optional<double> edge;
    std::optional<double> label;
    // Bit for bit (a NaN never matches): the search starts with no optical
    // budget and no fitted right limit, so those need no place here.
    bool operator==(const Inputs&) const = default;
  };
  Inputs inputs;
  double right_indent = 0.0;
  std::int32_t alignment = 0;
  std::optional<double> fitted_right_limit;
  bool optical_source_budget = false;
};

// Never fails: an unusable container (empty, an entry outside `pages`, or
// any entry without runs) yields a context whose valid flag is clear.
// `page` bounds a paragraph that is not column bound.
// What building a context shares with the plans of its container: `held`,
// a natural text plan compiled for the container before, used only once
// proven still valid; `exact`, filled with the container's physical
// paragraph plan under the exact line rule whenever proving the exact line
// pitch planned one (the plan of the very context returned when that keeps
// the exact rule; else its natural text plan differs from the context's only
// in what the compilation does not read).
// `right_indent`, the right-indent search of a natural container made
// before on this very first paragraph object (same address, unchanged
// since), reused when every other input it read is the same; a search made
// here is left in it.
struct NaturalContextPlans {
  std::shared_ptr<const WordNaturalTextPlan> held;
  std::optional<WordNaturalParagraphLayout> exact;
  std::shared_ptr<const NaturalRightIndentSearch> right_indent;
};

NaturalTextContext BuildNaturalTextContext(const std::vector<StoryParagraph>& container,
                                           std::span<const layout::Page> pages, const layout::Page& page,
                                           const DocumentFlow& flow, const NaturalContextOptions& options,
                                           NaturalContextPlans* plans = nullptr);

// The predicted Word lines of the container under `context`, or the reason
// none were predicted. `compiled`, when given, is a natural text plan of this
// container, flow and page under a context that compiles alike
// (RelabelNaturalTextPlan); it is used instead of compiling again.
WordNaturalParagraphLayout PlanPhysicalParagraph(const std::vector<StoryParagraph>& container,
                                                 const DocumentFlow& flow, const layout::Page& page,
                                                 const NaturalTextContext& context,
                                                 const std::shared_ptr<const WordNaturalTextPlan>& compiled = nullptr);

// Whether the container's single paragraph may keep an exact line height of
// `pitch` points in a text width of `width` points. The container is planned
// under `context` with the exact line rule at most once, from the plan
// `compiled` gives when given (as PlanPhysicalParagraph takes it; asked only
// when the container is planned); that plan goes to `exact_plan` when given.
bool ProveExactLinePitch(const std::vector<StoryParagraph>& container, double width, double pitch,
                         const DocumentFlow& flow, const layout::Page& page, const NaturalTextContext& context,
                         const std::function<std::shared_ptr<const WordNaturalTextPlan>()>& compiled = {},
                         std::optional<WordNaturalParagraphLayout>* exact_plan = nullptr);

// The run's ascent, descent and line pitch at its Word size (points) from
// its recovered metrics, shifted by `shift_half_points` (else by its own
// super- or subscript shift), with the line gap added to the ascent when
// asked and the run keeps its Windows metrics.
struct RunLineMetrics {
  double ascent = 0.0;
  double descent = 0.0;
  double pitch = 0.0;
  bool retained = false;  // the Windows ascent and descent give an ascent fraction
};
std::optional<RunLineMetrics> MeasureRunLineMetrics(const layout::TextRun& run,
                                                    std::optional<std::int64_t> shift_half_points,
                                                    bool add_line_gap);

// Strict UTF-8 scalars of a text, or none when it holds a scalar whose
// advance Word may not take one by one (combining marks, right-to-left and
// Indic scripts, controls).
std::optional<std::vector<std::uint32_t>> DecodePlanScalars(std::string_view text);

// Derives the context from the container's first entry on `page` and plans
// the whole container under it.
// `right_indent`, when given, receives the right-indent search made on the
// way (null when none was), for a later context of the same container.
WordNaturalParagraphLayout PlanContainerPhysicalParagraph(
    const std::vector<StoryParagraph>& container, const DocumentFlow& flow, const layout::Page& page,
    std::shared_ptr<const NaturalRightIndentSearch>* right_indent = nullptr);

}  // namespace nxpdf::docx
