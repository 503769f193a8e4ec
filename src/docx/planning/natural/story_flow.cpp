/*
 * Plans the document body as one vertical run of blocks, or stops at the first obstacle and
 * returns a one-word reason. The source is the document's own flow, or one made from the page plan
 * of a qualifying one-page document. Entries are first measured in source coordinates, then
 * checked for usable numbers, then given a place at a cursor that runs down the story. That place
 * starts from the exit cursor of the block before, so entries must be handled in flow order, and a
 * refusal drops the blocks planned so far. The document itself is only read.
 */
#include "docx/planning/natural/story_flow.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "docx/measure/natural_text_eligibility.h"
#include "docx/measure/paragraph_lines.h"
#include "docx/planning/natural/story_layout.h"
#include "docx/planning/placement/flow_occupancy.h"
#include "docx/planning/placement/page_natural_flow.h"

namespace nxpdf::docx {

namespace {

// Where a paragraph's first line stands in the source when its container
// is written line by line: the stored geometry's top, else its top less the
// first-line offset.
double PhysicalSourceTop(const StoryParagraph& piece) {
  if (piece.geometry) return piece.geometry->top;
  return piece.paragraph->top - MeasureFirstLineOffset(piece.paragraph, true);
}

void LowerTo(double& value, double t) { value = std::min(value, t); }

// Pages past the end of `section_tops` have no top of their own and are skipped; the vector is not
// grown here.
void LowerSectionTop(DocumentFlow& head, std::uint64_t page, double t) {
  if (page < head.section_tops.size()) LowerTo(head.section_tops[page], t);
}

// A one-page document without a document flow flows as one story when its
// page plan makes the whole page one flowing single-column body: nothing
// positioned, every element in the flow. Returns false when the page does
// not qualify at all.
bool QualifiesAsSinglePageStory(const Document& document) {
  // The `front()` calls below, here and in BuildSinglePageFlow, rely on exactly one page and one
  // plan.
  if (document.pages.size() != 1 || document.page_flow_plans.size() != 1) return false;
  const layout::Page& page = document.pages.front();
  const PageFlowPlan& plan = document.page_flow_plans.front();
  // BuildSinglePageFlow makes entries for paragraphs, tables and images only, so a page with other
  // content, a rotation or a label has something no entry could carry.
  if (page.raster_composition || page.rotation != 0 || !page.text_runs.empty() || !page.shapes.empty() ||
      !page.link_regions.empty() || !page.bookmarks.empty() || !page.attachments.empty() || page.page_label) {
    return false;
  }
  if (!plan.enabled || !plan.reflowing || plan.flow.column_count != 1 || !plan.nativeGraphicGroups.empty() ||
      plan.nativeBlocks.empty()) {
    return false;
  }
  // The verdict lists run parallel to the page's elements. Without the size check, three
  // paragraphs with only two (empty) reasons would pass the `all_of` tests below.
  if (plan.paragraphReasons.size() != page.paragraphs.size() || plan.tableReasons.size() != page.tables.size() ||
      plan.nativeImages.size() != page.images.size()) {
    return false;
  }
  // An empty reason is the passing verdict. `all_of` is true for an empty list, so a page without
  // tables or images still qualifies.
  const auto empty = [](const std::string& reason) { return reason.empty(); };
  return std::ranges::all_of(plan.paragraphReasons, empty) && std::ranges::all_of(plan.tableReasons, empty) &&
         std::ranges::all_of(plan.nativeImages, [](bool native) { return native; });
}

// The flow of the single page: one container per paragraph, the plan's
// native blocks as entries. Every block must name a distinct element of the
// page and every element must be named.
std::string_view BuildSinglePageFlow(const Document& document, DocumentFlow& flow) {
  const layout::Page& page = document.pages.front();
  const PageFlowPlan& plan = document.page_flow_plans.front();
  // No pages are passed, so no table can lower the margins of this head. The flow is switched on
  // explicitly because PlanStoryFlow refuses one that is not enabled.
  flow = BuildStoryDocumentFlow(plan.flow, {});
  flow.enabled = true;
  flow.text_containers.reserve(page.paragraphs.size());
  for (const layout::Paragraph& paragraph : page.paragraphs) {
    // Container i holds just paragraph i, so a text entry's index names both the container and the
    // page's paragraph.
    flow.text_containers.push_back({StoryParagraph{0, paragraph, 0, false, std::nullopt}});
  }
  flow.flow_order = plan.nativeBlocks;
  std::vector<std::uint8_t> paragraphs(page.paragraphs.size());
  std::vector<std::uint8_t> tables(page.tables.size());
  std::vector<std::uint8_t> pictures(page.images.size());
  for (const FlowOrderEntry& entry : flow.flow_order) {
    // Stays null for a block kind with no owner list, which the test below refuses.
    std::vector<std::uint8_t>* owners = nullptr;
    if (entry.kind == FlowBlockKind::kTextContainer) owners = &paragraphs;
    if (entry.kind == FlowBlockKind::kPicture) owners = &pictures;
    if (entry.kind == FlowBlockKind::kTable) owners = &tables;
    // The order of the tests matters: null and range are ruled out before the flag is read. For
    // entries naming paragraph 0, table 0 and paragraph 0 again, the third finds its flag already
    // set and the page is refused as ambiguous.
    if (owners == nullptr || entry.page != 0 || entry.column != 0 || entry.full_width ||
        entry.index >= owners->size() || (*owners)[entry.index] != 0) {
      return kStoryAmbiguousPageOwnership;
    }
    (*owners)[entry.index] = 1;
  }
  // An element without an entry would be missing from the story. With three paragraphs and entries
  // for 0 and 2, flag 1 is still 0 and the page is refused.
  const auto owned = [](std::uint8_t named) { return named != 0; };
  if (!std::ranges::all_of(paragraphs, owned) || !std::ranges::all_of(tables, owned) ||
      !std::ranges::all_of(pictures, owned)) {
    return kStoryIncompletePageOwnership;
  }
  return {};
}

// The source span and extent of one entry before it is ordered into the
// story; `reason` is set when the entry cannot be planned.
struct PlannedEntry {
  FlowBlockExtent extent;
  // Filled for text containers only; tables and pictures leave it at its default.
  FlowPlacement placement;
  std::uint64_t first_page = 0;
  std::uint64_t last_page = 0;
  // `top` is measured on `first_page` and `bottom` on `last_page`, so `bottom` may be the smaller
  // number when the entry spans pages.
  double top = 0.0;
  double bottom = 0.0;
  // Views one of the constants in the header, so it stays valid when the entry is moved or
  // dropped.
  std::string_view reason;
};

// Places the container by itself, before the running cursor is known, to learn its height and
// lines. PlanStoryFlow later keeps the lines and replaces the occupancy with the place in the
// story.
PlannedEntry PlanContainerEntry(const Document& document, const DocumentFlow& source, const PageNaturalFlow& story,
                                const FlowOrderEntry& entry) {
  PlannedEntry planned;
  if (entry.index >= source.text_containers.size()) {
    planned.reason = kStoryMissingParagraph;
    return planned;
  }
  const std::vector<StoryParagraph>& container = source.text_containers[entry.index];
  // `front()` and `back()` below need at least one piece, and so does IsCaptionOf later.
  if (container.empty()) {
    planned.reason = kStoryEmptyParagraph;
    return planned;
  }
  const std::size_t page_count = document.pages.size();
  for (const StoryParagraph& piece : container) {
    // One unsuitable piece refuses the whole container. The page test makes
    // `document.pages[first.page]` valid below, and the test for runs lets IsCaptionOf read the
    // first run's font size.
    if (piece.page >= page_count || piece.column != 0 || piece.full_width || piece.paragraph->runs.empty()) {
      planned.reason = kStoryPositionedParagraph;
      return planned;
    }
  }
  const StoryParagraph& first = container.front();
  const StoryParagraph& last = container.back();
  // Decides how tops are measured. The source top here and the source bottom further down must use
  // the same choice, or the gap to the neighbouring blocks would mix two scales.
  const bool natural = IsNaturalTextContainer(container, story);
  const double source_top = natural ? first.paragraph->top : PhysicalSourceTop(first);
  core::Result<FlowPlacement> placed =
      PlanTextContainerFlow(container, story, 0.0, source_top, &document.pages[first.page], 0, 0.0);
  if (!placed) {
    // A source top the flow cannot hold (not finite) is a measurement the
    // story cannot rest on.
    planned.reason = kStoryInvalidSourceOrMeasurement;
    return planned;
  }
  planned.placement = std::move(placed).value();
  const FlowPlacement& placement = planned.placement;
  planned.extent.valid = true;
  planned.extent.exact_height = placement.exact_height;
  planned.extent.top = placement.target_top;
  // Height as laid out, not as stored in the source: realized from 100 to 124 gives 24 points.
  planned.extent.height = placement.realized_bottom - placement.realized_top;
  planned.extent.twips = placement.block_twips;
  planned.first_page = first.page;
  planned.last_page = last.page;
  planned.top = planned.extent.top;
  planned.bottom = natural ? last.paragraph->top + last.paragraph->height
                           : PhysicalSourceTop(last) + MeasureParagraphFlowHeight(last.paragraph);
  return planned;
}

PlannedEntry PlanEntry(const Document& document, const DocumentFlow& source, const PageNaturalFlow& story,
                       const FlowOrderEntry& entry) {
  PlannedEntry planned;
  // Applies to all kinds, text containers included, and must come before
  // `document.pages[entry.page]` is read.
  if (entry.column != 0 || entry.full_width || entry.page >= document.pages.size()) {
    planned.reason = kStoryContainerBoundary;
    return planned;
  }
  const layout::Page& page = document.pages[entry.page];
  switch (entry.kind) {
    case FlowBlockKind::kTable: {
      if (entry.index >= page.tables.size()) {
        planned.reason = kStoryMissingTable;
        return planned;
      }
      planned.extent = PlanTableRowHeights(page.tables[entry.index], false);
      // For a table continued over pages, the bottom lies on another page, so top plus height
      // would not give it; the recorded span does.
      if (entry.page_span) {
        planned.first_page = entry.page_span->first_page;
        planned.last_page = entry.page_span->last_page;
        planned.top = entry.page_span->top;
        planned.bottom = entry.page_span->bottom;
      } else {
        planned.first_page = planned.last_page = entry.page;
        planned.top = planned.extent.top;
        planned.bottom = planned.top + planned.extent.height;
      }
      return planned;
    }
    case FlowBlockKind::kPicture: {
      if (entry.index >= page.images.size()) {
        planned.reason = kStoryMissingImage;
        return planned;
      }
      planned.extent = MakeFlowBlockExtent(page.images[entry.index]);
      planned.first_page = planned.last_page = entry.page;
      planned.top = planned.extent.top;
      planned.bottom = planned.top + planned.extent.height;
      return planned;
    }
    case FlowBlockKind::kTextContainer:
      return PlanContainerEntry(document, source, story, entry);
    default:
      planned.reason = kStoryUnsupportedObject;
      return planned;
  }
}

// A bottom above the top is accepted only across pages: 700 on one page to 90 on the next is
// sound, 700 to 90 on the same page is not. A NaN height, top or bottom fails too, so the cursor
// arithmetic gets finite numbers.
bool IsSoundEntry(const PlannedEntry& planned, std::size_t page_count) {
  const FlowBlockExtent& extent = planned.extent;
  return extent.valid && std::isfinite(extent.height) && extent.height >= 0.0 &&
         planned.first_page <= planned.last_page && planned.last_page < page_count && std::isfinite(planned.top) &&
         std::isfinite(planned.bottom) && (planned.first_page != planned.last_page || planned.top <= planned.bottom);
}

// A caption placed right after its picture, on the picture's last page,
// overlapping it horizontally and starting close below it.
bool IsCaptionOf(const StoryFlowBlock& picture, const StoryFlowBlock& block, const Document& document,
                 const DocumentFlow& source) {
  // The kinds are tested first because `item` indexes a different list for each kind.
  if (picture.kind != FlowBlockKind::kPicture || block.kind != FlowBlockKind::kTextContainer) return false;
  const layout::Paragraph& caption = source.text_containers[block.item].front().paragraph;
  if (caption.role != "Caption" || block.first_source_page != picture.last_source_page) return false;
  const layout::Image& image = document.pages[picture.first_source_page].images[picture.item];
  // The overlap is strict: a picture from 100 to 300 and a caption from 300 to 400 merely touch
  // and do not match.
  if (!(caption.left < image.left + image.width && image.left < caption.left + caption.width)) return false;
  const double size = caption.runs.front().font_size;
  // The limit scales with the caption's first run: at 10 points it may start up to 20 points below
  // the picture.
  return block.source_top - picture.source_bottom <= 2.0 * size;
}

// Clears the blocks but leaves `story_flow` and `single_page_flow` as they were, so a filled head
// does not mean that the story flows; `flows` does.
StoryFlowLayout Refuse(StoryFlowLayout layout, std::string_view reason) {
  layout.flows = false;
  layout.fallback_reason = reason;
  layout.blocks.clear();
  return layout;
}

}  // namespace

DocumentFlow BuildStoryDocumentFlow(const DocumentFlow& flow, std::span<const layout::Page> pages) {
  // Copied field by field so that containers and entries stay with the source flow. A new head
  // field has to be added here too, or the story loses it.
  DocumentFlow head;
  head.enabled = flow.enabled;
  head.story_flow = flow.story_flow;
  head.intrusion = flow.intrusion;
  head.positioned_body = flow.positioned_body;
  head.bottom_margin = flow.bottom_margin;
  head.discontinuous = flow.discontinuous;
  head.top_margin = flow.top_margin;
  head.column_count = flow.column_count;
  head.left_margin = flow.left_margin;
  head.right_margin = flow.right_margin;
  head.column_width = flow.column_width;
  head.column_gap = flow.column_gap;
  head.column_widths = flow.column_widths;
  head.column_gaps = flow.column_gaps;
  head.leading_full_width_entries = flow.leading_full_width_entries;
  head.section_tops = flow.section_tops;
  head.page_breaks = flow.page_breaks;
  if (flow.enabled) return head;
  // Without reflow every block keeps its source top, so the body starts no
  // lower than the first of them.
  for (const FlowOrderEntry& entry : flow.flow_order) {
    // Only tables are measured in this loop. Text is handled by the next one, and pictures do not
    // lower the body top.
    if (entry.kind != FlowBlockKind::kTable || entry.page >= pages.size() ||
        entry.index >= pages[entry.page].tables.size()) {
      continue;
    }
    const double t = std::max(0.0, MeasureTableWordTop(pages[entry.page].tables[entry.index]));
    // With a top margin of 72, a table at 50 and a paragraph at 60, the margin becomes 50 and the
    // paragraph leaves it there.
    LowerTo(head.top_margin, t);
    // A full-width block counts for the body top but not for the section top of its page.
    if (!entry.full_width) LowerSectionTop(head, entry.page, t);
  }
  for (const std::vector<StoryParagraph>& container : flow.text_containers) {
    for (const StoryParagraph& piece : container) {
      const double t = std::max(0.0, piece.paragraph->top - MeasureFirstLineOffset(piece.paragraph, true));
      LowerTo(head.top_margin, t);
      if (!piece.full_width) LowerSectionTop(head, piece.page, t);
    }
  }
  return head;
}

StoryFlowLayout PlanStoryFlow(const Document& document) {
  StoryFlowLayout layout;
  const DocumentFlow* source = &document.document_flow;
  if (source->text_containers.empty() && source->flow_order.empty() && QualifiesAsSinglePageStory(document)) {
    layout.single_page_flow.emplace();
    const std::string_view refused = BuildSinglePageFlow(document, *layout.single_page_flow);
    if (!refused.empty()) return Refuse(std::move(layout), refused);
    // `source` now points into `layout`, so `layout` must not be moved while `flow` is still in
    // use. The moves into Refuse are fine because they are part of a return.
    source = &*layout.single_page_flow;
  }
  const DocumentFlow& flow = *source;
  const std::span<const layout::Page> pages = document.pages;
  if (pages.empty() || (flow.text_containers.empty() && flow.flow_order.empty()) || !flow.enabled ||
      flow.column_count != 1 || flow.discontinuous) {
    // The reflow planner names what kept the body from one story.
    const bool empty = flow.text_containers.empty() && flow.flow_order.empty();
    // The planner's own reason is used only when it left no flow at all; a flow with content that
    // fails the test gets the general reason.
    if (empty && !document.story_refusal.empty()) return Refuse(std::move(layout), document.story_refusal);
    return Refuse(std::move(layout), kStoryNotContinuousSingleColumn);
  }
  for (const layout::Page& page : pages) {
    if (!std::isfinite(page.width) || !std::isfinite(page.height) || page.width <= 0.0 || page.height <= 0.0) {
      return Refuse(std::move(layout), kStoryInvalidPageGeometry);
    }
  }
  // Compares neighbours only, so a one-page document passes. Page labels that count up by one do
  // not end the section.
  for (std::size_t i = 1; i < pages.size(); ++i) {
    if (PageSectionDiffers(pages[i - 1], pages[i])) return Refuse(std::move(layout), kStorySectionBoundary);
  }

  layout.story_flow = BuildStoryDocumentFlow(flow, pages);
  layout.story_flow.story_flow = true;
  std::vector<FlowOrderEntry> made_entries;
  if (flow.flow_order.empty()) {
    made_entries.reserve(flow.text_containers.size());
    for (std::uint64_t i = 0; i < flow.text_containers.size(); ++i) {
      // Without a flow order, containers follow one another by index. Page 0 merely passes
      // PlanEntry's range test; the source pages come from the pieces.
      made_entries.push_back(FlowOrderEntry{FlowBlockKind::kTextContainer, 0, i, 0, false, std::nullopt});
    }
  }
  const std::vector<FlowOrderEntry>& entries = flow.flow_order.empty() ? made_entries : flow.flow_order;
  // The cursor starts at this value and later positions add to it, so it has to be finite.
  if (!std::isfinite(layout.story_flow.top_margin)) return Refuse(std::move(layout), kStoryInvalidOrigin);

  // The containers are placed under the story's own flow record.
  PageNaturalFlow story;
  // Assigns just the DocumentFlow part; the other members of PageNaturalFlow keep their defaults.
  static_cast<DocumentFlow&>(story) = layout.story_flow;
  double cursor = layout.story_flow.top_margin;
  layout.blocks.reserve(entries.size());
  for (const FlowOrderEntry& entry : entries) {
    PlannedEntry planned = PlanEntry(document, flow, story, entry);
    if (!planned.reason.empty()) return Refuse(std::move(layout), planned.reason);
    if (!IsSoundEntry(planned, pages.size())) return Refuse(std::move(layout), kStoryInvalidSourceOrMeasurement);

    StoryFlowBlock block;
    block.kind = entry.kind;
    block.item = entry.index;
    block.first_source_page = planned.first_page;
    block.last_source_page = planned.last_page;
    block.source_top = planned.top;
    block.source_bottom = planned.bottom;
    FlowBlockExtent extent = std::move(planned.extent);
    if (!layout.blocks.empty()) {
      const StoryFlowBlock& previous = layout.blocks.back();
      // Starting on the page where the previous block ended is allowed; starting before it means
      // flow order and source order disagree.
      if (block.first_source_page < previous.last_source_page) {
        return Refuse(std::move(layout), kStorySourceOrderConflict);
      }
      const bool later_page = block.first_source_page > previous.last_source_page;
      // On a new page the gap counts from the top margin, since the previous bottom belongs to
      // another page. With a margin of 72 and a block at 90 the gap is 18; on the same page, a
      // bottom of 200 and a top of 212 give 12.
      const double gap = planned.top - (later_page ? layout.story_flow.top_margin : previous.source_bottom);
      if (!later_page && gap < -0.5) return Refuse(std::move(layout), kStoryOverlappingSourceBlocks);
      // Overlaps of up to half a point, and blocks above the margin of a later page, count as no
      // gap, so the block never starts above the cursor.
      extent.top = cursor + std::max(gap, 0.0);
      block.released_source_page = later_page;
    } else {
      extent.top = planned.top;
    }
    core::Result<FlowOccupancy> occupancy =
        WordFlowOccupancy(extent, cursor, entry.kind == FlowBlockKind::kTable ? 1 : 0, 0, 0);
    if (!occupancy) return Refuse(std::move(layout), kStoryInvalidSourceOrMeasurement);
    // This must precede the occupancy assignment: the container's placement brings its lines, then
    // its stand-alone occupancy is overwritten by the one at the cursor. Swapped, the stand-alone
    // position would win.
    block.placement = std::move(planned.placement);
    static_cast<FlowOccupancy&>(block.placement) = std::move(occupancy).value();
    // Set last, because the two assignments above replace what the placement held.
    block.placement.kind = entry.kind;
    block.placement.valid = true;
    block.keep_with_next = entry.kind == FlowBlockKind::kPicture;
    // Tested before the push, while `back()` is still the preceding block and `size() - 1` its
    // index.
    if (!layout.blocks.empty() && IsCaptionOf(layout.blocks.back(), block, document, flow)) {
      block.anchor_block = layout.blocks.size() - 1;
      layout.blocks.back().keep_with_next = true;
    }
    // Carries the end of this block to the next one, whose gap is added to it.
    cursor = block.placement.exit_cursor;
    layout.blocks.push_back(std::move(block));
  }
  layout.flows = !layout.blocks.empty();
  return layout;
}

}  // namespace nxpdf::docx
