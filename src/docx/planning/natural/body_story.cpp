#include "docx/planning/natural/body_story.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/memory_budget.h"
#include "docx/measure/natural_text_eligibility.h"
#include "docx/measure/word_units.h"
#include "docx/planning/natural/compiled_story_bytes.h"
#include "docx/planning/natural/container_compile.h"
#include "docx/planning/natural/natural_text_context.h"
#include "docx/planning/natural/natural_text_plan.h"
#include "docx/planning/natural/story_layout_driver.h"
#include "docx/planning/placement/flow_occupancy.h"
#include "docx/planning/placement/physical_lines.h"

namespace nxpdf::docx {

namespace {

// Where a text container is compiled: its block, the flow it is compiled
// under (the block's, or a copy without reflow) and the page warnings.
struct ContainerSite {
  const Document& document;
  const NaturalParagraphBlock& block;
  const DocumentFlow& flow;
  WordPlan& plan;
  const ParagraphNumberingCallback& numbering;
  std::vector<PageWarning>& warnings;
};

CompiledParagraphFormat FormatOf(const NaturalTextContext& context) {
  CompiledParagraphFormat format;
  format.overflow_punctuation_off = context.natural;
  format.page_break_before = context.page_break_before;
  format.line_at_least = context.at_least_line_rule;
  format.mark_run = context.paragraph_mark_run;
  format.word_wrap_off = context.word_wrap_off;
  format.kinsoku = context.kinsoku;
  format.justification = context.alignment;
  format.left = context.left_indent_twips;
  format.right = context.right_indent_twips;
  format.first_line = context.first_line_indent_twips;
  format.hanging = context.hanging_indent_twips;
  format.before = context.space_before_twips;
  format.after = context.space_after_twips;
  format.line = context.line_pitch_twips;
  format.tab_stops = context.tab_stops;
  return format;
}

// The container is `owned` when given (the record keeps it), else
// `*borrowed` (the block's pieces, whose stored line pieces are taken over
// when the container is cut into lines).
void CompileTextContainer(std::vector<CompiledNaturalTextPlan>& results, const ContainerSite& site,
                          std::vector<StoryParagraph>* borrowed,
                          std::optional<std::vector<StoryParagraph>> owned, double space_before, double space_after,
                          bool first, bool last);

// The container without its entries that cannot become Word paragraphs (no
// text runs, or a page the document does not have); each one left out is
// reported, so that no text disappears unnoticed.
std::optional<std::vector<StoryParagraph>> WithoutUnusableEntries(const ContainerSite& site,
                                                                  const std::vector<StoryParagraph>& container) {
  const std::size_t page_count = site.document.pages.size();
  const auto usable = [&](const StoryParagraph& entry) {
    return entry.page < page_count && !entry.paragraph->runs.empty();
  };
  if (std::all_of(container.begin(), container.end(), usable)) return std::nullopt;
  std::vector<StoryParagraph> kept;
  for (const StoryParagraph& entry : container) {
    if (usable(entry)) {
      kept.push_back(entry);
    } else {
      const std::uint64_t page = entry.page < page_count ? entry.page : site.block.page_index;
      site.warnings.push_back(
          {page, entry.page < page_count ? kSkippedParagraphWithoutTextWarning : kSkippedParagraphOffPagesWarning});
    }
  }
  return kept;
}

// `container` is `*owned` when owned is engaged; the record takes it over
// once compiled. A container cut into lines gives its stored line pieces to
// them: no record keeps it then.
void CompileWholeContainer(std::vector<CompiledNaturalTextPlan>& results, const ContainerSite& site,
                           std::vector<StoryParagraph>& container,
                           std::optional<std::vector<StoryParagraph>>& owned, double space_before, double space_after,
                           bool first, bool last) {
  const NaturalParagraphBlock& block = site.block;
  std::vector<PhysicalLineEntry> lines =
      SplitContainerIntoPhysicalLines(std::move(container), site.flow, space_before, space_after);
  // Each line becomes at most one record.
  results.reserve(results.size() + lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    CompileTextContainer(results, site, nullptr, std::move(lines[i].container), lines[i].space_before,
                         lines[i].space_after, first && i == 0, last && i + 1 == lines.size());
  }
  if (!lines.empty()) return;

  CompiledNaturalTextPlan record;
  const std::span<const layout::Page> pages = site.document.pages;
  record.numbering_id = site.numbering(container.front().paragraph);
  record.new_page = block.new_page && first;
  // A page written as flow alone has no anchor paragraph: its first
  // paragraph carries the page's bookmarks, the targets of its links.
  record.page_bookmark = record.new_page;
  record.column_start = block.column_start && first;
  record.proven_boundary = block.proven_boundary && last;

  NaturalContextOptions options;
  options.list_paragraph = record.numbering_id != 0;
  options.page_break_before = block.page_break_before && first;
  options.column_start = record.column_start;
  options.space_before = space_before;
  options.space_after = space_after;
  options.code_block_detection = UsesEmittedGeometryCursor(site.document);
  const layout::Page& page = pages[block.page_index < pages.size() ? block.page_index : container.front().page];
  // The plan compiled while the story was laid out serves the context's
  // line-pitch proof as well, once proven still valid.
  NaturalContextPlans plans;
  if (block.layout != nullptr) plans.held = block.layout->natural_text_plan;
  // The search made while the block was placed read the block's own pieces.
  if (&container == &block.pieces) plans.right_indent = block.right_indent_search;
  const NaturalTextContext context = BuildNaturalTextContext(container, pages, page, site.flow, options, &plans);
  if (!context.valid) {
    site.warnings.push_back({container.front().page, kSkippedContainerWarning});
    return;
  }

  std::vector<std::int32_t> numbering_ids;
  numbering_ids.reserve(container.size());
  numbering_ids.push_back(record.numbering_id);
  for (std::size_t i = 1; i < container.size(); ++i) numbering_ids.push_back(site.numbering(container[i].paragraph));
  if (context.natural) {
    // A plan compiled while the story was laid out is used only while the
    // context and runs it was compiled from are unchanged; otherwise it is
    // compiled again here rather than failing the conversion.
    const std::shared_ptr<const WordNaturalTextPlan>& held = plans.held;
    record.layout = block.layout;
    bool recompiled = false;
    record.plan = ProveOrCompileNaturalTextPlan(held, container, pages, site.flow, context, recompiled);
    record.recompiled = recompiled;
  }
  record.fragments =
      CompileNaturalTextPlan(container, pages, site.flow, context, numbering_ids, site.plan, record.plan);
  for (NaturalFragment& fragment : record.fragments) {
    fragment.lines.shrink_to_fit();
    fragment.label_runs.shrink_to_fit();
  }
  record.fragments.shrink_to_fit();

  record.format = FormatOf(context);
  if (context.deferred_space_before_twips > 0) {
    record.spacer_gate = context.deferred_space_before_twips;
    record.spacer_left = context.deferred_x_offset;
    for (const BalancedChunk& chunk : SplitIntoBalancedChunks(context.deferred_space_before_twips,
                                                              context.line_pitch_twips,
                                                              context.deferred_page_break)) {
      record.spacers.push_back({chunk.size, chunk.first});
    }
  }
  if (block.lead_end && last) record.section_reset = OneColumnCopy(site.flow);
  if (owned) {
    record.owned_container = std::move(owned);
  } else {
    record.container = &container;
  }
  results.push_back(std::move(record));
}

void CompileTextContainer(std::vector<CompiledNaturalTextPlan>& results, const ContainerSite& site,
                          std::vector<StoryParagraph>* borrowed,
                          std::optional<std::vector<StoryParagraph>> owned, double space_before, double space_after,
                          bool first, bool last) {
  std::vector<StoryParagraph>& container = owned ? *owned : *borrowed;
  if (container.empty()) return;
  if (std::optional<std::vector<StoryParagraph>> kept = WithoutUnusableEntries(site, container)) {
    if (!kept->empty())
      CompileTextContainer(results, site, nullptr, std::move(kept), space_before, space_after, first, last);
    return;
  }
  // A container that does not reflow under a reflowing flow keeps its
  // source lines: it is compiled under the flow without reflow.
  if (site.flow.enabled && !IsNaturalTextContainer(container, site.flow)) {
    DocumentFlow physical = site.flow;
    physical.enabled = false;
    physical.positioned_body = true;
    const ContainerSite inner{site.document, site.block, physical, site.plan, site.numbering, site.warnings};
    CompileWholeContainer(results, inner, container, owned, space_before, space_after, first, last);
    return;
  }
  CompileWholeContainer(results, site, container, owned, space_before, space_after, first, last);
}

PictureParagraphPlan PlanPictureParagraph(const NaturalImageBlock& block, const Document& document) {
  const DocumentFlow& flow = block.section_flow;
  const layout::Image& picture = *block.picture;
  double left = flow.left_margin;
  double room = 0.0;
  if (flow.column_count < 2) {
    const double width = block.page_index < document.pages.size() ? document.pages[block.page_index].width : 0.0;
    room = width - flow.left_margin - flow.right_margin;
  } else {
    left = GetColumnLeft(flow, block.column);
    room = GetColumnWidth(flow, block.column);
  }
  PictureParagraphPlan plan;
  plan.space_before = static_cast<std::uint64_t>(PointsToPositiveTwips(block.space_before));
  const std::int64_t carried = block.occupancy ? block.occupancy->block_twips : MakeFlowBlockExtent(picture).twips;
  plan.carried_height = static_cast<std::uint64_t>(std::max<std::int64_t>(carried, 0));
  plan.left_indent = static_cast<std::uint64_t>(PointsToPositiveTwips(picture.left - left));
  plan.right_indent =
      static_cast<std::uint64_t>(PointsToPositiveTwips(std::max(0.0, room - (picture.left - left) - picture.width)));
  plan.keep_with_next = block.keep_with_next;
  plan.unadjusted_space_before = plan.space_before;
  // The space is carried inside the picture's line and the picture set that
  // far below the paragraph's top: renderers disagree on whether an offset
  // from a paragraph counts from above or below its space before, but not
  // where a paragraph without one begins. The paragraph's height is the
  // same either way, so nothing after it moves.
  plan.carried_height += plan.space_before;
  plan.picture_top = plan.space_before;
  plan.space_before = 0;
  return plan;
}

}  // namespace

core::Result<void> CompileStoryBlock(CompiledStoryBlock& result, StoryBlock& block, const Document& document,
                                     WordPlan& plan, const ParagraphNumberingCallback& numbering,
                                     std::vector<PageWarning>& warnings) {
  if (auto* paragraph = std::get_if<NaturalParagraphBlock>(&block)) {
    const ContainerSite site{document, *paragraph, paragraph->section_flow, plan, numbering, warnings};
    CompileTextContainer(result.containers, site, &paragraph->pieces, std::nullopt, paragraph->space_before,
                         paragraph->space_after, true, true);
  } else if (const auto* image = std::get_if<NaturalImageBlock>(&block)) {
    if (image->picture != nullptr) result.picture = PlanPictureParagraph(*image, document);
  } else if (const auto* table = std::get_if<NaturalTableBlock>(&block)) {
    const bool grow = table->occupancy && !table->occupancy->exact_height;
    auto cell_table = CompileTableCellParagraphs(*table->table, plan, false, grow, document.layout_feedback.get());
    if (!cell_table.has_value()) return core::PropagateError<void>(cell_table);
    result.cell_table = std::move(cell_table).value();
    if (result.cell_table->valid && result.cell_table->table == table->table) {
      result.table_plan = BuildTablePlan(*result.cell_table);
      // Word lays a fixed grid out at its own width: one wider than the band
      // would run past the page's margin, and off the page. The grid's left
      // edge stands at the table's indent: the first cell's inset, which the
      // written indent also counts, is the table's own cell margin as well,
      // so it takes no room of its own.
      if (table->room > 0.0) {
        const double room = table->room - table->left_indent;
        FitTablePlanToWidth(*result.table_plan, *table->table, PointsToPositiveTwips(room));
      }
    }
  } else if (const auto* item = std::get_if<PositionedItemBlock>(&block)) {
    switch (item->kind) {
      case PositionedItemKind::kTextRun:
        result.positioned_item = std::make_unique<TextBoxItem>(
            PlanPositionedTextBoxRun(*static_cast<const layout::TextRun*>(item->element), plan));
        break;
      case PositionedItemKind::kParagraph: {
        const auto& paragraph = *static_cast<const layout::Paragraph*>(item->element);
        auto group = std::make_unique<NaturalLayoutGroup>(
            BuildNaturalLayoutGroup(paragraph, numbering(paragraph), item->edge_band, plan));
        SetLayoutGroupPageWidth(*group, item->page_width);
        result.positioned_item = std::move(group);
        break;
      }
      case PositionedItemKind::kTable: {
        const auto& table = *static_cast<const layout::LayoutTable*>(item->element);
        auto cell_table = CompileTableCellParagraphs(table, plan, false, false, nullptr);
        if (!cell_table.has_value()) return core::PropagateError<void>(cell_table);
        auto compiled = std::make_unique<CompiledCellTable>(std::move(cell_table).value());
        // Only a valid compilation of this very table becomes a Word table in
        // a text box; the writer keeps any other as positioned text.
        if (compiled->valid && compiled->table == &table) {
          result.table_box = TableTextBoxPlan{true, compiled->top, compiled->height, BuildTablePlan(*compiled)};
        }
        result.positioned_item = std::move(compiled);
        break;
      }
      default:
        break;  // shapes, pictures, link regions and attachments need no compiling
    }
  } else if (const auto* group = std::get_if<GraphicGroupBlock>(&block)) {
    // Group members are written as loose boxes of their own; nothing of
    // them is planned in the Word plan.
    if (group->group)
      result.group_text_boxes.resize(group->group->shapes.size() + group->group->paragraphs.size());
  }
  return core::MakeValueResult();
}

core::Result<CompiledBodyStory> CompileBodyStoryLayout(const Document& document, NaturalStoryLayout layout,
                                                       WordPlan& plan, const ParagraphNumberingCallback& numbering) {
  CompiledBodyStory story;
  story.layout = std::move(layout);
  story.blocks.resize(story.layout.blocks.size());
  for (std::size_t i = 0; i < story.layout.blocks.size(); ++i) {
    core::PollConversion();  // a cancel or the memory limit is answered within a block
    auto compiled =
        CompileStoryBlock(story.blocks[i], story.layout.blocks[i], document, plan, numbering, story.warnings);
    if (!compiled.has_value()) return core::PropagateError<CompiledBodyStory>(compiled);
    auto held = HoldCompiledBytes(story.held, EstimateCompiledBlockBytes(story.layout.blocks[i], story.blocks[i]));
    if (!held.has_value()) return core::PropagateError<CompiledBodyStory>(held);
  }
  auto held = HoldCompiledBytes(story.held, EstimateStoryFrameBytes(story));
  if (!held.has_value()) return core::PropagateError<CompiledBodyStory>(held);
  return core::MakeValueResult(std::move(story));
}

core::Result<CompiledBodyStory> CompileBodyStory(const Document& document, WordPlan& plan,
                                   const ParagraphNumberingCallback& numbering) {
  return CompileBodyStoryLayout(document, BuildWordNaturalParagraphLayouts(document), plan, numbering);
}

}  // namespace nxpdf::docx
