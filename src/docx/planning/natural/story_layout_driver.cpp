#include "docx/planning/natural/story_layout_driver.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

#include "base/memory_budget.h"
#include "docx/measure/paragraph_lines.h"
#include "docx/planning/natural/page_anchor.h"
#include "docx/planning/natural/story_blocks.h"

namespace nxpdf::docx {

namespace {

// The room between a container and the table that follows it on the same
// page and in the same column: Word puts it after the paragraph.
double SpaceBeforeTable(const Document& document, const DocumentFlow& section_flow,
                        const std::vector<StoryParagraph>& container, const FlowOrderEntry& next) {
  if (next.kind != FlowBlockKind::kTable || container.empty()) return 0.0;
  const StoryParagraph& last = container.back();
  if (next.page != last.page || next.column != last.column || next.page >= document.pages.size() ||
      next.index >= document.pages[next.page].tables.size()) {
    return 0.0;
  }
  const layout::Paragraph& paragraph = last.paragraph;
  const double bottom =
      section_flow.enabled
          ? paragraph.top + paragraph.height
          : paragraph.top - MeasureFirstLineOffset(paragraph, !section_flow.discontinuous) +
                MeasureParagraphFlowHeight(paragraph);
  return std::max(0.0, document.pages[next.page].tables[next.index].top - bottom);
}

// The last source page an entry of the flow reaches.
std::uint64_t LastPageOf(const DocumentFlow& flow, const FlowOrderEntry& entry) {
  if (entry.kind == FlowBlockKind::kTextContainer) {
    if (entry.index < flow.text_containers.size() && !flow.text_containers[entry.index].empty()) {
      return flow.text_containers[entry.index].back().page;
    }
    return entry.page;
  }
  return entry.page_span ? entry.page_span->last_page : entry.page;
}

// A story in columns keeps every source page a Word page of its own, so the
// page's decoration (rules, frames, panels) can stand where the source drew
// it: an anchor paragraph after the page's first block in the columns holds
// the shapes, anchored to the page.
void AnchorPageShapes(const Document& document, const DocumentFlow& section_flow, std::uint64_t page,
                      NaturalStoryLayout& story) {
  if (section_flow.column_count < 2 || page >= document.pages.size()) return;
  const layout::Page& source = document.pages[page];
  if (source.shapes.empty()) return;
  story.blocks.emplace_back(PageAnchorStartBlock{page, false, false, std::nullopt, false});
  for (const layout::Shape& shape : source.shapes) {
    story.blocks.emplace_back(PositionedItemBlock{&shape, PositionedItemKind::kShape, shape.fills, false});
  }
  story.blocks.emplace_back(PageAnchorEndBlock{});
}

// Walks the story's entries (or its containers when it has none) and closes
// it with the section of the last page.
void LayoutStory(const Document& document, const DocumentFlow& story_source, const DocumentFlow& section_flow,
                 NaturalStoryLayout& story) {
  StoryCursor cursor{document, section_flow, story};
  const StoryFlowLayout& planned = story.story_flow_layout;
  const auto flow_block = [&planned](std::size_t position) -> const StoryFlowBlock* {
    return planned.flows && position < planned.blocks.size() ? &planned.blocks[position] : nullptr;
  };
  const auto& containers = story_source.text_containers;
  const auto& entries = story_source.flow_order;
  if (entries.empty()) {
    for (std::size_t i = 0; i < containers.size(); ++i) {
      core::PollConversion();  // cancel and memory limit, once per container
      cursor.flow_block = flow_block(i);
      LayoutStoryContainer(cursor, containers[i], 0.0, false);
    }
  }
  std::optional<std::uint64_t> anchored;  // the last page whose shapes are placed
  const DocumentFlow one_column = OneColumnCopy(section_flow);
  // Below the opening title, a block over the columns is a section of one
  // column between sections of columns, each starting where the one before
  // it ends (continuous).
  bool banded = false;
  double band_bottom = 0.0;  // the lowest end placed in the section of columns so far
  for (std::size_t i = 0; i < entries.size(); ++i) {
    core::PollConversion();  // cancel and memory limit, once per entry
    const FlowOrderEntry& entry = entries[i];
    const std::uint64_t last = LastPageOf(story_source, entry);
    if (section_flow.column_count > 1 && i > section_flow.leading_full_width_entries &&
        entry.full_width != entries[i - 1].full_width) {
      const FlowOrderEntry& before = entries[i - 1];
      const std::uint64_t page = std::min<std::uint64_t>(LastPageOf(story_source, before), document.pages.size() - 1);
      AppendSectionBreak(story, document.pages[page], 2, !cursor.section_emitted, section_flow.top_margin,
                         before.full_width != 0 ? &one_column : &section_flow,
                         document.pages[std::min<std::uint64_t>(cursor.section_first_page, page)].page_label, true);
      cursor.section_emitted = true;
      banded = true;
      if (entry.full_width != 0) {
        // The block goes under the longest column.
        cursor.bottom = std::max(cursor.bottom, band_bottom);
      } else {
        cursor.band_top = std::make_pair(page, cursor.bottom);
      }
      band_bottom = 0.0;
    }
    // Not after a title over the columns: an anchor paragraph at the head
    // of the column section would keep the space before its first column
    // that the section start otherwise drops.
    const bool anchors = (!anchored || last > *anchored) && entry.full_width == 0;
    cursor.flow_block = flow_block(i);
    if (entry.kind == FlowBlockKind::kPicture) {
      LayoutStoryImage(cursor, entry);
    } else if (entry.kind == FlowBlockKind::kTable) {
      LayoutStoryTable(cursor, entry);
    } else if (entry.index < containers.size()) {
      const auto& container = containers[entry.index];
      const double space_after = cursor.flow_block == nullptr && i + 1 < entries.size()
                                     ? SpaceBeforeTable(document, section_flow, container, entries[i + 1])
                                     : 0.0;
      const bool lead_end = entry.full_width && i + 1 == section_flow.leading_full_width_entries;
      LayoutStoryContainer(cursor, container, space_after, lead_end);
    }
    if (entry.full_width == 0) band_bottom = std::max(band_bottom, cursor.bottom);
    if (anchors) {
      // A page that a paragraph only runs across has no anchor of its own:
      // the paragraph ends on a later page.
      AnchorPageShapes(document, section_flow, last, story);
      anchored = last;
    }
  }
  SetContentsControlState(story, cursor.contents_open, false);
  const std::uint64_t leads = section_flow.leading_full_width_entries;
  const double top =
      leads == 0 && !section_flow.section_tops.empty() ? section_flow.section_tops.back() : section_flow.top_margin;
  const auto& pages = document.pages;
  // The last section is of one column when a block over the columns ends
  // the story.
  const bool ends_one_column = banded && entries.back().full_width != 0;
  AppendSectionBreak(story, pages.back(), leads != 0 || banded ? 2 : 0, !cursor.section_emitted, top,
                     ends_one_column ? &one_column : &section_flow,
                     pages[std::min<std::uint64_t>(cursor.section_first_page, pages.size() - 1)].page_label, false);
}

// A body whose last block is a table ends with a paragraph of one twip: a
// body cannot end in a table, and the paragraph a renderer adds after one
// takes a line of the default size, which a table at the foot of its page
// pushes onto a blank page of its own.
void EndBodyAfterTable(NaturalStoryLayout& story) {
  auto& blocks = story.blocks;
  if (blocks.size() < 2) return;
  const auto* last = std::get_if<SectionBreakBlock>(&blocks.back());
  if (last == nullptr || last->own_paragraph) return;
  const StoryBlock& before = blocks[blocks.size() - 2];
  const bool table = std::holds_alternative<NaturalTableBlock>(before) ||
                     std::holds_alternative<LayoutTableEndBlock>(before);
  if (!table) return;
  blocks.insert(blocks.end() - 1, SpacerParagraphBlock{});
}

}  // namespace

NaturalStoryLayout BuildWordNaturalParagraphLayouts(const Document& document) {
  NaturalStoryLayout story;
  if (document.pages.empty()) return story;
  story.story_flow_layout = PlanStoryFlow(document);
  core::PollConversion();
  story.boundary_proofs = ProveParagraphBoundaries(document);
  core::PollConversion();
  const StoryFlowLayout& planned = story.story_flow_layout;
  const DocumentFlow& flow = document.document_flow;
  if (planned.flows) {
    const DocumentFlow& source = planned.single_page_flow ? *planned.single_page_flow : flow;
    LayoutStory(document, source, planned.story_flow, story);
  } else if (flow.text_containers.empty() && flow.flow_order.empty()) {
    LayoutPageLockedStory(document, story);
  } else {
    // A refused story is laid out entry by entry from the source positions,
    // without planned blocks.
    const DocumentFlow section_flow = BuildStoryDocumentFlow(flow, document.pages);
    LayoutStory(document, flow, section_flow, story);
  }
  EndBodyAfterTable(story);
  return story;
}

}  // namespace nxpdf::docx
