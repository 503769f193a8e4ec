#include "docx/planning/natural/story_layout_driver.h"

#include <algorithm>
#include <utility>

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
  for (std::size_t i = 0; i < entries.size(); ++i) {
    core::PollConversion();  // cancel and memory limit, once per entry
    const FlowOrderEntry& entry = entries[i];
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
  }
  SetContentsControlState(story, cursor.contents_open, false);
  const std::uint64_t leads = section_flow.leading_full_width_entries;
  const double top =
      leads == 0 && !section_flow.section_tops.empty() ? section_flow.section_tops.back() : section_flow.top_margin;
  const auto& pages = document.pages;
  AppendSectionBreak(story, pages.back(), leads != 0 ? 2 : 0, !cursor.section_emitted, top, &section_flow,
                     pages[std::min<std::uint64_t>(cursor.section_first_page, pages.size() - 1)].page_label, false);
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
  return story;
}

}  // namespace nxpdf::docx
