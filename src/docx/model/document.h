// The planned Word document: the one record that carries a conversion from
// the analysed pages to the DOCX package. The driver constructs and fills
// it, the pipeline moves it through every whole-document pass, and the
// writer and the diagnostics report read it. It is moved, never copied.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/record_members.h"
#include "docx/model/document_flow.h"
#include "docx/model/page_flow_plan.h"
#include "docx/model/source_line_key.h"
#include "fonts/font_style_key.h"
#include "layout/analysis/run_bands.h"
#include "layout/page.h"
#include "records/document_properties.h"
#include "records/outline.h"

namespace nxpdf::docx {

// Records produced below the planner, named here as the planner knows them.
using pdf::DocumentProperties;
using pdf::OutlineColor;
using pdf::OutlineEntry;
using layout::PageRunBands;
using layout::RunBand;

struct WordWidthProfile;
struct WordLayoutFeedback;

// A page shape or picture drawn in a margin story; points into a page
// without owning it (exactly one of the two is set).
struct MarginDecoration {
  const layout::Shape* shape = nullptr;
  const layout::Image* image = nullptr;
  bool behind_text = false;
};

// A run repeated in the header or footer band of every page (a folio).
struct RepeatedMarginRun {
  layout::TextRun run;
  std::string prefix;
  std::string middle;
  std::string suffix;
  bool with_total = false;  // the page total follows the middle text
};

struct MarginStory {
  std::vector<MarginDecoration> decorations;
  std::vector<layout::TextRun> runs;
  std::vector<layout::Paragraph> paragraphs;
  std::vector<layout::Shape> shapes;
  std::vector<layout::LinkRegion> links;
  std::optional<layout::Paragraph> folio;
  bool compiled = false;
  std::vector<RepeatedMarginRun> repeated_runs;
};

struct TextPaintConstraints {
  std::uint64_t stroke_runs = 0;
  std::uint64_t filled_outline_runs = 0;
  std::uint64_t retained_effect_runs = 0;
  std::uint64_t prepared_fonts = 0;
};

struct FontIdentityConstraints {
  std::uint64_t prepared_fonts = 0;
  std::uint64_t reused_fonts = 0;
  std::uint64_t bound_run_fonts = 0;
  std::uint64_t bound_span_fonts = 0;
  std::vector<std::string> retained_families;
};

struct GraphicsPaintConstraints {
  std::uint64_t blend_operations = 0;
  std::uint64_t composited_operations = 0;
  std::uint64_t native_backdrop_conflicts = 0;
  std::uint64_t unsupported_geometry = 0;
  std::uint64_t resource_limits = 0;
  std::uint64_t raster_failures = 0;
};

struct TextContainerConstraints {
  std::uint64_t expanded_page_stories = 0;
  bool expanded_document_story = false;
  double maximum_expansion_points = 0.0;
};

struct BaselinePrediction {
  double normal = 0.0;
  double fitted = 0.0;
};

struct PaginationFailure {
  std::uint64_t page = 0;
  std::uint64_t column = 0;
  std::string reason;
  double violation_points = 0.0;
  std::optional<std::uint64_t> first_paragraph;
  std::optional<std::uint64_t> second_paragraph;
  bool same_source_paragraph = false;
  double first_bottom = 0.0;
  double second_top = 0.0;
};

struct PaginationConstraints {
  std::map<SourceLineKey, BaselinePrediction> baseline_predictions;
  std::map<SourceLineKey, std::int32_t> native_line_heights;
  bool available = false;
  bool converged = false;
  std::uint64_t lanes = 0;
  std::uint64_t constraints = 0;
  std::uint64_t variables = 0;
  std::uint64_t adjusted_paragraphs = 0;
  std::uint64_t expanded_physical_paragraphs = 0;
  std::uint64_t projection_steps = 0;
  double maximum_violation_points = 0.0;
  std::uint64_t feedback_samples = 0;
  std::uint64_t feedback_applied_lines = 0;
  std::uint64_t feedback_position_variables = 0;
  std::uint64_t feedback_position_constraints = 0;
  std::uint64_t feedback_position_passes = 0;
  std::uint64_t feedback_incompatible_paragraphs = 0;
  std::uint64_t feedback_adjusted_line_heights = 0;
  std::uint64_t feedback_height_projection_steps = 0;
  bool feedback_geometry_preserved = false;
  bool feedback_position_converged = false;
  std::uint64_t feedback_horizontal_applied_lines = 0;
  double maximum_feedback_horizontal_correction_points = 0.0;
  double maximum_feedback_baseline_correction_points = 0.0;
  std::vector<PaginationFailure> failures;
};

// The members, kept apart so that Document can guard self move-assignment
// without listing them again.
struct DocumentMembers {
  NXPDF_DECLARE_RECORD_MEMBERS(DocumentMembers);

  DocumentProperties properties;
  std::vector<OutlineEntry> outline;
  std::vector<layout::Page> pages;
  std::uint32_t flow_cursor_model = 0;
  std::shared_ptr<const WordWidthProfile> width_profile;
  std::shared_ptr<const WordLayoutFeedback> layout_feedback;
  std::string source_sha256;
  // Installed faces looked up for runs whose font has no program; a null
  // program records a family that was looked up and not found.
  std::map<fonts::FontStyleKey, layout::SharedProgram> word_font_faces;
  MarginStory header_story;
  MarginStory footer_story;
  // The head of even pages when the running heads of even and odd pages
  // differ (`header_story` is then the odd pages'); empty otherwise.
  MarginStory even_header_story;
  std::vector<PageRunBands> run_bands;
  DocumentFlow document_flow;
  // Reflow: why the body could not run as one story, one word; empty when
  // it runs or when the question was not asked.
  std::string story_refusal;
  std::vector<PageFlowPlan> page_flow_plans;
  PaginationConstraints pagination_constraints;
  TextPaintConstraints text_paint_constraints;
  FontIdentityConstraints font_identity_constraints;
  GraphicsPaintConstraints graphics_paint_constraints;
  TextContainerConstraints text_container_constraints;
};

// Moves only exchange storage: no page, run or plan is copied. There is no
// copy; a pass takes the document by value and the caller moves it in.
struct Document : DocumentMembers {
  Document() = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  Document(Document&&) noexcept = default;
  // Self-assignment must keep every member; the standard containers do not
  // promise that for themselves.
  Document& operator=(Document&& other) noexcept {
    if (this != &other) DocumentMembers::operator=(std::move(other));
    return *this;
  }
  ~Document() = default;
};

// Calls `visit` on every text run the pages place: loose runs, paragraph
// runs (not list labels) and table cell runs, page by page.
template <typename Visit>
void ForEachPlacedTextRun(const Document& document, Visit&& visit) {
  for (const layout::Page& page : document.pages) {
    for (const layout::TextRun& run : page.text_runs) visit(run);
    for (const layout::Paragraph& paragraph : page.paragraphs) {
      for (const layout::TextRun& run : paragraph.runs) visit(run);
    }
    for (const layout::LayoutTable& table : page.tables) {
      for (const layout::LayoutTableCell& cell : table.cells) {
        for (const layout::TextRun& run : cell.runs) visit(run);
      }
    }
  }
}

}  // namespace nxpdf::docx
