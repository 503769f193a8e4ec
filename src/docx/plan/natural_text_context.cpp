#include "docx/plan/natural_text_context.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "docx/natural/columns.h"
#include "docx/natural/common_right_edges.h"
#include "docx/natural/line_breaks.h"
#include "docx/plan/natural_text_eligibility.h"
#include "docx/plan/paragraph_lines.h"
#include "docx/writer/word_units.h"

namespace nxpdf::docx {
namespace {

constexpr std::int64_t kLargestTwips = 31680;

std::int64_t ClampTwips(std::int64_t twips) { return std::clamp(twips, -kLargestTwips, kLargestTwips); }

bool HasRuns(const StoryParagraph& entry) { return !entry.paragraph.runs.empty(); }

// The label x of a natural hanging label that every following line starts
// at, when the first paragraph has one.
std::optional<double> UsedHangingLabel(const layout::Paragraph& paragraph, std::optional<double> label) {
  if (!label) return std::nullopt;
  const auto lines = layout::SplitRunsIntoLines(paragraph.runs);
  if (lines.size() < 2) return std::nullopt;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (std::fabs(paragraph.runs[lines[i].first].left - *label) > 0.5) return std::nullopt;
  }
  return label;
}

}  // namespace

NaturalTextContext BuildNaturalTextContext(const std::vector<StoryParagraph>& container,
                                           std::span<const layout::Page> pages, const layout::Page& page,
                                           const DocumentFlow& flow, const NaturalContextOptions& options) {
  NaturalTextContext context;
  if (container.empty() || std::any_of(container.begin(), container.end(), [&](const StoryParagraph& entry) {
        return entry.page >= pages.size();
      }))
    return context;
  // An entry without runs (a paragraph of pictures only) has nothing to
  // derive properties from; the others still do.
  if (!std::all_of(container.begin(), container.end(), HasRuns)) {
    std::vector<StoryParagraph> with_runs;
    std::copy_if(container.begin(), container.end(), std::back_inserter(with_runs), HasRuns);
    if (with_runs.empty()) return context;
    return BuildNaturalTextContext(with_runs, pages, page, flow, options);
  }
  const StoryParagraph& first = container.front();
  const layout::Paragraph& paragraph = first.paragraph;
  const layout::TextRun& lead = paragraph.runs.front();
  const bool single = container.size() == 1;

  context.valid = 1;
  context.kinsoku = DetectAsciiCodeBlock(container, options.code_block_detection != 0);
  const std::optional<double> median = FindMedianSourceLineEnd(paragraph);
  const std::optional<double> edge = median ? median : FindMixedScriptLineEnd(paragraph);
  (void)edge;  // read by the natural right-limit steps below, once they exist

  const bool natural = IsNaturalTextContainer(container, flow);
  context.natural = natural ? 1 : 0;
  context.word_wrap_off = 0;
  context.literal_list_marker = UsesLiteralListMarker(paragraph) ? 1 : 0;
  const bool list = options.list_paragraph != 0 || context.literal_list_marker != 0;
  context.first_line_indented = !natural && single && !list && lead.left > paragraph.left + 0.5 ? 1 : 0;

  if (lead.alignment == 1 || lead.alignment == 2) {
    context.alignment = lead.alignment;
  } else if (natural && (median || HasFlushRightLines(paragraph) || lead.alignment == 3)) {
    context.alignment = 3;
  }

  context.line_pitch_twips = std::max<std::int64_t>(1, std::llround(20.0 * MeasureParagraphLinePitch(paragraph)));
  context.space_before_twips = PointsToPositiveTwips(options.space_before);
  context.space_after_twips = PointsToPositiveTwips(options.space_after);
  context.page_break_before = options.page_break_before;

  // A physical paragraph whose space before holds a whole line takes its
  // page break and space as spacer paragraphs, which Word does not drop at
  // the top of a page.
  if (!flow.enabled && !natural && options.page_break_before != 0 && options.column_start == 0 &&
      context.line_pitch_twips <= context.space_before_twips) {
    const double column_left = first.full_width != 0 || flow.column_count < 2 ? flow.left_margin
                                                                               : GetColumnLeft(flow, first.column);
    context.deferred_space_before_twips = context.space_before_twips;
    context.deferred_x_offset = paragraph.left - column_left;
    context.deferred_page_break = 1;
    context.space_before_twips = 0;
    context.page_break_before = 0;
  }

  std::uint64_t column = 0;
  if (first.full_width == 0 &&
      (IsValidColumnLayout(flow) || (flow.column_count >= 2 && flow.column_width > 0.0))) {
    context.column_bound = 1;
    column = std::min<std::uint64_t>(flow.column_count - 1, first.column);
    context.left_x = GetColumnLeft(flow, column);
  } else {
    context.left_x = flow.left_margin;
  }
  const double available = context.column_bound != 0 ? GetColumnWidth(flow, column)
                                                     : page.width - flow.left_margin - flow.right_margin;

  const double left_offset = paragraph.left - context.left_x;
  double left = left_offset + (list ? paragraph.list_indent : 0.0);
  const std::optional<double> label = natural && !list ? DetectHangingLabelIndent(paragraph) : std::nullopt;
  const std::optional<double> used_label = UsedHangingLabel(paragraph, label);
  if (used_label) left += *used_label - lead.left;

  double right = 0.0;
  if (!list && context.alignment == 1) {
    const double gap = available - (paragraph.width + left_offset);
    const double shift = std::clamp(std::min(left_offset, gap), 0.0, std::max(2.0 * lead.font_size, 12.0));
    left = left_offset - shift;
    right = gap - shift;
  } else if (!list && context.alignment == 2) {
    left = 0.0;
    right = std::max(0.0, available - left_offset - paragraph.width);
  }
  // Natural containers settle their right indent from the source line
  // ends: the measured right edge of a single paragraph, the justified gap,
  // the natural budget, the source-line width band and the source-space
  // fits. None of those measurements exists yet, and without reflow no
  // container is natural, so the indent above stands.
  context.right_indent = right;

  if (!natural && lead.alignment == 0) {
    const bool exact = std::any_of(container.begin(), container.end(), [](const StoryParagraph& entry) {
      return std::any_of(entry.paragraph.runs.begin(), entry.paragraph.runs.end(), HasExactSourceGeometry);
    });
    context.exact_source_glyphs = exact ? 1 : 0;
  }

  context.left_indent_twips = PointsToPositiveTwips(left);
  if (natural) {
    context.right_indent_twips = std::llround(20.0 * right);
  } else {
    context.right_indent_twips =
        std::max<std::int64_t>(1, std::llround(20.0 * right)) - (context.exact_source_glyphs != 0 ? 600 : 0);
  }

  if (list) {
    context.hanging_indent_twips = PointsToPositiveTwips(paragraph.list_indent);
  } else if (natural || context.first_line_indented != 0) {
    context.first_line_indent_twips = used_label ? std::llround(20.0 * (lead.left - *used_label))
                                                 : PointsToPositiveTwips(lead.left - paragraph.left);
  }

  if (!natural && !list) {
    context.tab_stops = CollectParagraphTabStops(paragraph, context.left_x, false);
  } else if (natural && !list && label) {
    context.tab_stops.push_back(WordTabStop{PointsToPositiveTwips(*label - context.left_x), 0, 0});
  }

  // Layout feedback saw Word place this paragraph off its source x: move
  // the indents and stops back by what it measured.
  if (!natural && first.geometry) {
    const std::int64_t shift = std::llround(20.0 * first.geometry->horizontal_correction);
    context.left_indent_twips = ClampTwips(context.left_indent_twips + shift);
    context.right_indent_twips = ClampTwips(context.right_indent_twips - shift);
    for (WordTabStop& stop : context.tab_stops) stop.position = ClampTwips(stop.position + shift);
    context.deferred_x_offset += static_cast<double>(shift) / 20.0;
  }
  // The at-least line rule and the paragraph-mark run belong to natural
  // containers alone and wait for the exact-line-pitch proof, which needs
  // the predicted Word lines of a natural paragraph.
  return context;
}

WordNaturalParagraphLayout PlanPhysicalParagraph(const std::vector<StoryParagraph>& container,
                                                 const DocumentFlow& flow, const layout::Page& page,
                                                 const NaturalTextContext& context) {
  // Stand-in: Word's line filling is not predicted yet, so every container
  // answers as a physical paragraph that keeps its source lines.
  (void)flow, (void)page, (void)context;
  WordNaturalParagraphLayout layout;
  for (const StoryParagraph& entry : container) {
    layout.source_line_count += layout::SplitRunsIntoLines(entry.paragraph.runs).size();
  }
  layout.height_fallback_reason = "physical_paragraph";
  return layout;
}

WordNaturalParagraphLayout PlanContainerPhysicalParagraph(const std::vector<StoryParagraph>& container,
                                                          const DocumentFlow& flow, const layout::Page& page) {
  if (container.empty()) return PlanPhysicalParagraph(container, flow, page, NaturalTextContext{});
  std::vector<StoryParagraph> lead{container.front()};
  lead.front().page = 0;
  NaturalContextOptions options;
  options.list_paragraph = lead.front().paragraph.list_kind != 0 ? 1 : 0;
  const NaturalTextContext context = BuildNaturalTextContext(lead, {&page, 1}, page, flow, options);
  return PlanPhysicalParagraph(container, flow, page, context);
}

}  // namespace nxpdf::docx
