// The natural text of one text container compiled once, without a Word
// plan: every paragraph's reflowed lines, the space joining it to the
// paragraph before, where a page or column break falls, and a signature of
// every input the compilation read. A plan is immutable; it is proven still
// valid for a container before it is bound, on a copy, to a Word plan.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "docx/fonts/run_word_state.h"
#include "docx/model/document_flow.h"
#include "docx/planning/natural/body_story.h"
#include "docx/planning/natural/natural_text_context.h"
#include "docx/planning/placement/word_plan.h"
#include "layout/page.h"

namespace nxpdf::docx {

// What decides how one paragraph compiles (its box top is not part of it).
struct NaturalParagraphSignature {
  std::uint64_t inline_object_count = 0;
  double list_indent = 0.0;
  layout::ListKind list_kind = layout::ListKind::kNone;
  std::optional<double> line_height;
  double height = 0.0;
  double width = 0.0;
  double left = 0.0;
  bool last_line_apart = false;
  std::string role;
  bool full_width = false;
  std::uint64_t column = 0;
  std::int64_t page_offset = 0;  // from the container's first paragraph
};

// What decides how one run compiles and measures. Shared records are held,
// and compared, by identity; the box height and paint order are left out.
struct NaturalRunSignature {
  std::shared_ptr<const docx::WordPaintedFace> painted_face;
  bool word_font_settled = false;
  std::shared_ptr<const docx::WordOpticalCell> optical_cell;
  std::optional<double> word_space_advance;
  std::uint64_t attached_object_count = 0;
  bool container_wrap = false;
  bool glyph_exact = false;
  double rotation = 0.0;
  std::optional<double> explicit_baseline;
  std::optional<double> win_descent;
  std::optional<double> win_ascent;
  std::optional<double> line_height;
  std::optional<double> line_descent;
  std::optional<double> line_ascent;
  double target_space_advance_per_point = 0.0;
  std::shared_ptr<const std::vector<double>> target_advances;
  std::shared_ptr<const layout::TextRun::SourceGeometry> source_geometry;
  std::shared_ptr<const layout::TextRun::SourceText> source_text;
  std::int32_t vertical_align = 0;
  bool legacy_charset_line_box = false;
  bool complex_script_formatting = false;
  bool italic = false;
  bool bold = false;
  double space_width = 0.0;
  double width = 0.0;
  double top = 0.0;
  double left = 0.0;
  double source_horizontal_scale = 1.0;
  double font_size = 0.0;
  std::string font_family;
  std::string text;
  // Further members the natural compilation reads; a change must fail the
  // check as well.
  std::int32_t alignment = 0;
  bool break_flag = false;
  bool has_fill = false;
  bool has_stroke = false;
  bool vertical_reflection = false;
  bool target_face_bound = false;
  std::optional<double> planned_character_spacing;
  std::optional<double> bound_target_space_advance;
  std::optional<double> first_word_advance;
  std::optional<double> fixed_text_width;
  std::array<bool, 5> effect_flags{};
  std::array<bool, 2> stage_flags{};
};

struct WordNaturalTextPlan {
  NaturalTextContext context;
  std::vector<NaturalFragment> fragments;  // unbound, one per paragraph
  std::vector<double> right_limits;        // page x, less the right indent
  std::vector<std::vector<NaturalRunSignature>> run_signatures;
  std::vector<NaturalParagraphSignature> paragraph_signatures;
  std::uint64_t line_count = 0;
};

// The plan of a valid natural container, or none when the context is not
// valid and natural, the container is empty, or a paragraph has no runs or
// (without `page_override`) lies outside `pages`, or the compiler refuses a
// paragraph's context. `page_override` stands for every paragraph's page.
std::shared_ptr<const WordNaturalTextPlan> CompileWordNaturalTextPlan(
    const std::vector<StoryParagraph>& container, std::span<const layout::Page> pages, const DocumentFlow& flow,
    const NaturalTextContext& context, const layout::Page* page_override);

// Whether `plan` still describes the container under `context`.
bool CheckNaturalTextContext(const WordNaturalTextPlan& plan, const std::vector<StoryParagraph>& container,
                             std::span<const layout::Page> pages, const DocumentFlow& flow,
                             const NaturalTextContext& context);

// `held` when it still describes the container under `context`, else a
// plan compiled afresh (none when the container cannot have one).
// `recompiled` tells whether a held plan was replaced.
std::shared_ptr<const WordNaturalTextPlan> ProveOrCompileNaturalTextPlan(
    const std::shared_ptr<const WordNaturalTextPlan>& held, const std::vector<StoryParagraph>& container,
    std::span<const layout::Page> pages, const DocumentFlow& flow, const NaturalTextContext& context,
    bool& recompiled);

// `plan` (not null) under `context`, for a container whose right limits
// under `context` are the plan's own (the caller compiled it for the same
// container, flow and pages, or proved it with CheckNaturalTextContext):
// the plan itself when the contexts check alike, a copy holding `context`
// when they differ only in the line rule and the paragraph-mark run, which
// the compilation does not read; none when they compile differently.
std::shared_ptr<const WordNaturalTextPlan> RelabelNaturalTextPlan(
    const std::shared_ptr<const WordNaturalTextPlan>& plan, const NaturalTextContext& context);

// `held` relabelled to `context` when it still describes the container
// under a context that compiles alike; none otherwise.
std::shared_ptr<const WordNaturalTextPlan> ProveNaturalTextPlanAlike(
    const std::shared_ptr<const WordNaturalTextPlan>& held, const std::vector<StoryParagraph>& container,
    std::span<const layout::Page> pages, const DocumentFlow& flow, const NaturalTextContext& context);

// The plan's fragments copied and bound to `word_plan`. None when the
// container and the plan count different paragraphs, recorded as a fault of
// `word_plan` ("Natural fragment plan mismatch"), which sealing reports.
std::vector<NaturalFragment> BuildNaturalFragmentPlan(const WordNaturalTextPlan& plan,
                                                      const std::vector<StoryParagraph>& container,
                                                      WordPlan& word_plan);

}  // namespace nxpdf::docx
