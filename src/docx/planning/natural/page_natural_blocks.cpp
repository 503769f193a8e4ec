#include "docx/planning/natural/page_natural_blocks.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "docx/measure/word_units.h"
#include "docx/planning/natural/columns.h"
#include "docx/planning/placement/flow_occupancy.h"
#include "docx/planning/placement/physical_lines.h"

namespace nxpdf::docx {

namespace {

constexpr double kLineBoxMargin = 0.05;       // points below the anchor paragraph's 1-twip line
constexpr std::int64_t kContentsGapChunk = 240;  // twips per empty paragraph before the contents

// Whether the native block names an element of the page (or a group of the
// plan) that the walk can write.
bool NamesElement(const layout::Page& page, const PageFlowPlan& plan, const NativeBlock& block) {
  switch (block.kind) {
    case FlowBlockKind::kPicture: return block.index < page.images.size();
    case FlowBlockKind::kTable: return block.index < page.tables.size();
    case FlowBlockKind::kGraphicGroup: return block.index < plan.nativeGraphicGroups.size();
    default: return block.index < page.paragraphs.size();
  }
}

// Column 0, gap 0, column 1, ..., last column in twips; the widths add up
// to the rounded total however they round one by one.
std::vector<std::uint64_t> BuildLayoutGrid(const PageNaturalFlow& flow) {
  const std::uint64_t columns = std::max<std::uint64_t>(flow.column_count, 1);
  std::vector<double> widths;
  widths.reserve(2 * columns - 1);
  for (std::uint64_t c = 0; c < columns; ++c) {
    widths.push_back(GetColumnWidth(flow, c));
    if (c + 1 < columns) widths.push_back(GetColumnGap(flow, c));
  }
  std::vector<std::uint64_t> grid;
  grid.reserve(widths.size());
  for (const std::int64_t twips : AccumulateTwipBoundaries(widths))
    grid.push_back(static_cast<std::uint64_t>(std::max<std::int64_t>(twips, 0)));
  return grid;
}

// The flow of one column: a single-column section whose margins are the
// column's edges.
DocumentFlow ColumnFlow(const PageNaturalFlow& flow, const PageFlowPlan& plan, const layout::Page& page,
                        std::uint64_t column) {
  DocumentFlow reduced = flow;
  const double left = GetColumnLeft(flow, column);
  const double width = GetColumnWidth(flow, column);
  ReduceToOneColumn(reduced);
  reduced.enabled = plan.reflowing;
  reduced.intrusion = !plan.reflowing;
  reduced.left_margin = left;
  reduced.right_margin = std::max(page.width - left - width, 0.0);
  return reduced;
}

bool ColumnsEndEarly(const PageFlowPlan& plan) {
  bool in_columns = false;
  for (const NativeBlock& block : plan.nativeBlocks) {
    if (!block.full_width) {
      in_columns = true;
    } else if (in_columns) {
      return true;
    }
  }
  return false;
}

const PageContinuation* ProofOf(const NaturalStoryLayout& story, std::uint64_t page_index) {
  return page_index < story.boundary_proofs.size() ? &story.boundary_proofs[page_index] : nullptr;
}

struct EntryFacts {
  const NativeBlock& block;
  const FlowPlacement& placement;
  std::uint64_t position = 0;  // in the flow order
  bool column_entry = false;
  bool column_start = false;
  bool reflow = false;
  bool page_break = false;  // pending and asked for by the page
};

// The cursor that the entry's exit moves: its column's bottom inside the
// layout table, the page cursor otherwise.
double& ExitTarget(PageNaturalWalk& walk, const EntryFacts& entry) {
  if (entry.column_entry && entry.block.column < walk.column_bottoms.size())
    return walk.column_bottoms[entry.block.column];
  return walk.cursor;
}

void PlaceGraphicGroup(PageNaturalWalk& walk, const EntryFacts& entry) {
  const PageNaturalContext& c = walk.context;
  const NativeGraphicGroup& group = c.plan.nativeGraphicGroups[entry.block.index];
  const FlowPlacement& p = entry.placement;
  GraphicGroupBlock block;
  block.group = &group;
  block.page_index = c.page_index;
  block.left_indent = group.x - walk.flow.left_margin;
  block.new_page = walk.page_break_pending;
  block.page_break = entry.page_break;
  block.occupancy = p;
  block.carrier_height = 20;
  const std::int64_t before = std::max<std::int64_t>(p.before_twips - p.previous_after_twips, 0);
  block.before_spacing = static_cast<std::uint64_t>(before);
  block.carried_height = static_cast<std::uint64_t>(std::max<std::int64_t>(p.block_twips - 20 + before, 0));
  block.left_indent_twips = static_cast<std::uint64_t>(std::max<long long>(std::llround(block.left_indent * 20.0), 0));
  walk.story().blocks.emplace_back(std::move(block));
  walk.cursor = p.exit_cursor;
  walk.previous_full_width = entry.block.full_width;
}

void PlacePicture(PageNaturalWalk& walk, const EntryFacts& entry) {
  const PageNaturalContext& c = walk.context;
  const layout::Image& picture = c.page.images[entry.block.index];
  NaturalImageBlock block;
  block.picture = &picture;
  block.page_index = c.page_index;
  block.column = walk.emitted_geometry ? entry.block.column : 0;
  block.section_flow = walk.flow;
  block.new_page = walk.page_break_pending;
  block.page_break_before = entry.page_break;
  block.column_start = walk.emitted_geometry && entry.column_start;
  block.keep_with_next = true;
  if (entry.reflow) {
    block.space_before = static_cast<double>(entry.placement.before_twips) / 20.0;
    block.occupancy = entry.placement;
    ExitTarget(walk, entry) = entry.placement.exit_cursor;
    walk.previous_full_width = entry.block.full_width;
  } else {
    const double reference = walk.placed ? walk.cursor : walk.flow.top_margin;
    block.space_before = std::max(picture.top - reference, 0.0);
    walk.cursor = picture.top + picture.height;
    walk.previous_full_width = false;
  }
  walk.story().blocks.emplace_back(std::move(block));
}

void PlaceTable(PageNaturalWalk& walk, const EntryFacts& entry) {
  const PageNaturalContext& c = walk.context;
  const layout::LayoutTable& table = c.page.tables[entry.block.index];
  const bool full_width = entry.block.full_width;
  double space = 0.0;
  if (entry.reflow) {
    space = static_cast<double>(entry.placement.before_twips) / 20.0;
  } else {
    double reference = walk.cursor;
    if (entry.column_start) {
      reference = walk.flow.column_section_top;
    } else if (entry.column_entry) {
      reference = ExitTarget(walk, entry);
    } else if (!walk.placed) {
      reference = full_width ? walk.flow.top_margin : walk.flow.column_section_top;
    }
    space = std::max(table.top - reference - kLineBoxMargin, 0.0);
  }
  const double word_bottom =
      entry.reflow ? entry.placement.realized_bottom : table.top + MeasureTableWordHeight(table);
  AppendSpacerParagraph(walk.story(), FitTableAboveFoot(table, c.page, walk.flow, space, word_bottom),
                        entry.page_break, entry.column_start, c.page_index, walk.page_break_pending);
  const double left_edge =
      c.multi_column && !full_width ? GetColumnLeft(walk.flow, entry.block.column) : walk.flow.left_margin;
  NaturalTableBlock block;
  block.table = &table;
  block.page_index = c.page_index;
  const double room = c.multi_column && !full_width
                         ? GetColumnWidth(walk.flow, entry.block.column)
                         : c.page.width - walk.flow.left_margin - walk.flow.right_margin;
  block.left_indent = FitTableIndent(table.left, table.width, left_edge, room);
  block.room = room;
  if (entry.reflow) block.occupancy = entry.placement;
  walk.story().blocks.emplace_back(std::move(block));
  ExitTarget(walk, entry) =
      entry.reflow ? entry.placement.exit_cursor : table.top + MeasureTableWordHeight(table);
  if (!entry.column_entry) walk.previous_full_width = full_width;
}

void PlaceParagraph(PageNaturalWalk& walk, const EntryFacts& entry, bool contents) {
  const PageNaturalContext& c = walk.context;
  const layout::Paragraph& paragraph = c.page.paragraphs[entry.block.index];
  const PageContinuation* proof = ProofOf(c.story, c.page_index);
  const bool proven = !walk.placed && proof && proof->enabled;
  const std::int64_t before_twips = proven ? proof->first_before_twips : entry.placement.before_twips;
  const ContentsGap gap = AppendContentsGap(walk.story(), walk.contents_open, contents,
                                            static_cast<double>(before_twips) / 20.0, entry.page_break);

  NaturalParagraphBlock block;
  std::vector<StoryParagraph>* placed =
      walk.containers != nullptr && entry.position < walk.containers->size() ? &(*walk.containers)[entry.position]
                                                                             : nullptr;
  if (placed != nullptr && !placed->empty()) {
    block.pieces = std::move(*placed);
    // Emptied on purpose: a second walk builds the container again.
    placed->clear();
    // The pieces are the very container planned, moved: its search serves.
    block.right_indent_search = entry.placement.right_indent_search;
  } else {
    const auto& feedback = c.plan.paragraphFeedback;
    const std::optional<StoryParagraphGeometry> none;
    block.pieces = MakeParagraphContainer(
        entry.block, paragraph, entry.block.index < feedback.size() ? feedback[entry.block.index] : none);
  }
  block.section_flow = entry.column_entry ? ColumnFlow(walk.flow, c.plan, c.page, entry.block.column)
                                          : static_cast<const DocumentFlow&>(walk.flow);
  block.page_index = c.page_index;
  block.new_page = walk.page_break_pending;
  block.page_break_before = gap.page_break;
  block.column_start = entry.column_start;
  block.lead_end = !c.complete_flow_order && c.multi_column && entry.block.full_width &&
                   entry.position + 1 == walk.flow.leading_full_width_entries;
  block.space_before = gap.space_before;
  block.space_after = 0.0;
  if (entry.reflow) block.occupancy = entry.placement;
  if (entry.placement.plan.natural_text_plan)
    block.layout = std::make_shared<const WordNaturalParagraphLayout>(entry.placement.plan);
  block.proven_boundary = proven;
  walk.story().blocks.emplace_back(std::move(block));
  ExitTarget(walk, entry) = entry.placement.exit_cursor;
  walk.previous_full_width = entry.block.full_width;
}

// Closes the page: a section of its own when the next page starts another
// section or either page has real columns.
void ClosePage(PageNaturalWalk& walk, bool columns_end_early) {
  PageNaturalContext& c = walk.context;
  SetContentsControlState(c.story, walk.contents_open, false);
  CloseLayoutTable(walk);
  const bool another_page = c.page_index + 1 < c.document.pages.size();
  if (!c.section_after && !(c.multi_column && another_page) && !c.next_multi_column) return;

  const PageContinuation* proof = ProofOf(c.story, c.page_index);
  const bool proven = proof && proof->enabled;
  DocumentFlow flow = walk.flow;
  if (c.complete_flow_order || columns_end_early) ReduceToOneColumn(flow);
  const bool next_page =
      !proven && (!c.multi_column || c.complete_flow_order || walk.flow.leading_full_width_entries == 0);
  double top = walk.flow.column_section_top;
  if (proven) {
    top = proof->section_top;
  } else if (c.complete_flow_order) {
    top = 0.0;
  } else if (!next_page || !c.multi_column || columns_end_early) {
    top = walk.flow.top_margin;
  }
  AppendSectionBreak(c.story, c.page, next_page ? 1 : 2, !c.section_emitted, top, &flow,
                     c.document.pages[std::min(c.section_first, c.document.pages.size() - 1)].page_label, true);
  c.section_emitted = true;
  c.section_first = c.page_index + 1;
}

}  // namespace

void ReduceToOneColumn(DocumentFlow& flow) {
  flow.column_count = 1;
  flow.column_width = 0.0;
  flow.column_gap = 0.0;
  flow.column_widths.clear();
  flow.column_gaps.clear();
}

PageNaturalPlacements PlacePageNaturalBlocks(const Document& document, const layout::Page& page,
                                           const PageFlowPlan& plan) {
  PageNaturalPlacements result;
  const bool emitted = UsesEmittedGeometryCursor(document);
  ColumnLeadPlans leads;
  result.flow = PlanPageNaturalFlow(page, plan, emitted, &leads);
  result.placements = BuildPageFlowOccupancy(page, plan, result.flow, &leads, &result.containers);
  result.written.reserve(plan.nativeBlocks.size());
  for (std::size_t k = 0; k < plan.nativeBlocks.size(); ++k) {
    const bool valid = k < result.placements.size() && result.placements[k].valid;
    result.written.push_back(NamesElement(page, plan, plan.nativeBlocks[k]) && (valid || !emitted) ? 1 : 0);
  }
  return result;
}

void OpenLayoutCell(PageNaturalWalk& walk, std::uint64_t index) {
  walk.story().blocks.emplace_back(LayoutCellStartBlock{index < walk.grid.size() ? walk.grid[index] : 0});
  walk.cell = index;
}

void OpenLayoutTable(PageNaturalWalk& walk) {
  const PageNaturalContext& c = walk.context;
  const double start = walk.placed ? walk.cursor : !walk.anchored ? walk.flow.top_margin : kLineBoxMargin;
  const double space = std::max(walk.flow.column_section_top - start - kLineBoxMargin, 0.0);
  AppendSpacerParagraph(walk.story(), space, walk.page_break_pending && c.page_break_before, false, c.page_index,
                        walk.page_break_pending);
  walk.story().blocks.emplace_back(LayoutTableStartBlock{walk.grid});
  OpenLayoutCell(walk, 0);
  walk.page_break_pending = false;
  walk.table_open = true;
}

void CloseLayoutTable(PageNaturalWalk& walk) {
  if (!walk.table_open) return;
  walk.story().blocks.emplace_back(LayoutCellEndBlock{});
  walk.story().blocks.emplace_back(LayoutTableEndBlock{});
  walk.table_open = false;
  walk.cursor = walk.emitted_geometry
                    ? ComputeMaxWithTolerance(walk.column_bottoms)
                    : *std::max_element(walk.column_bottoms.begin(), walk.column_bottoms.end());
  walk.previous_full_width = false;
}

ContentsGap AppendContentsGap(NaturalStoryLayout& story, bool& open, bool is_contents_entry, double space_before,
                              bool page_break) {
  if (!is_contents_entry) {
    SetContentsControlState(story, open, false);
    return {space_before, page_break};
  }
  if (!open && (page_break || space_before > 0.0)) {
    const std::int64_t twips = std::max<std::int64_t>(PointsToPositiveTwips(space_before), 1);
    VerticalGapBlock gap;
    for (const BalancedChunk& chunk : SplitIntoBalancedChunks(twips, kContentsGapChunk, page_break))
      gap.chunks.push_back({static_cast<std::uint64_t>(chunk.size), chunk.first});
    story.blocks.emplace_back(std::move(gap));
    space_before = 0.0;
    page_break = false;
  }
  SetContentsControlState(story, open, true);
  return {space_before, page_break};
}

void PlanPageNaturalBlocks(PageNaturalContext& context, bool anchored) {
  std::optional<PageNaturalPlacements> planned;
  if (!context.placements) planned = PlacePageNaturalBlocks(context.document, context.page, context.plan);
  PageNaturalPlacements& placed = context.placements ? *context.placements : *planned;

  PageNaturalWalk walk{context, placed.flow};
  walk.containers = &placed.containers;
  walk.emitted_geometry = placed.flow.emitted_geometry_cursor;
  walk.anchored = anchored;
  walk.cursor = anchored ? kLineBoxMargin : placed.flow.top_margin;
  walk.page_break_pending = !anchored;
  walk.column_bottoms.assign(std::max<std::uint64_t>(placed.flow.column_count, 1), placed.flow.column_section_top);
  walk.grid = BuildLayoutGrid(placed.flow);
  const bool reflow = walk.emitted_geometry || placed.flow.reflow();
  const FlowPlacement unplaced;

  const bool columns_end_early = ColumnsEndEarly(context.plan);
  const auto& blocks = context.plan.nativeBlocks;
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    if (k >= placed.written.size() || placed.written[k] == 0) continue;
    const NativeBlock& block = blocks[k];
    const FlowPlacement& placement =
        k < placed.placements.size() && placed.placements[k].valid ? placed.placements[k] : unplaced;
    const bool full_width = block.full_width;
    EntryFacts entry{block, placement, k};
    entry.column_entry = context.complete_flow_order && !full_width;
    entry.reflow = reflow;
    const bool paragraph = block.kind != FlowBlockKind::kPicture && block.kind != FlowBlockKind::kTable &&
                           block.kind != FlowBlockKind::kGraphicGroup;
    const bool contents =
        paragraph && DetectTocEntryLevel(context.page.paragraphs[block.index]).has_value();

    if (paragraph && !entry.column_entry && contents) {
      CloseLayoutTable(walk);
    } else {
      SetContentsControlState(context.story, walk.contents_open, false);
      if (!entry.column_entry) {
        CloseLayoutTable(walk);
      } else {
        if (!walk.table_open) OpenLayoutTable(walk);
        // Column numbers never go back in a complete flow order.
        while (walk.cell / 2 < block.column && walk.cell + 2 < walk.grid.size()) {
          walk.story().blocks.emplace_back(LayoutCellEndBlock{});
          walk.story().blocks.emplace_back(LayoutGapCellBlock{walk.grid[walk.cell + 1]});
          OpenLayoutCell(walk, walk.cell + 2);
        }
      }
    }
    entry.page_break = walk.page_break_pending && context.page_break_before;
    // Word fills a section's columns in order, from the first: a block of a
    // later column than the one the flow stands in (the first block of the
    // section included) needs one column break for every column it passes,
    // or it lands over the first column. A section whose columns end early
    // is written with one column, where a column break is a page break.
    const std::uint64_t flow_column = walk.placed && !walk.previous_full_width ? walk.last_column : 0;
    const bool takes_break = block.kind != FlowBlockKind::kPicture || walk.emitted_geometry;
    const std::uint64_t last_column = std::max<std::uint64_t>(placed.flow.column_count, 1) - 1;
    const std::uint64_t passed = !entry.column_entry && context.multi_column && !columns_end_early && !full_width &&
                                         takes_break && block.column > flow_column
                                     ? std::min(block.column, last_column) - flow_column
                                     : 0;
    entry.column_start = passed > 0;
    for (std::uint64_t k = 1; k < passed; ++k) {
      AppendSpacerParagraph(walk.story(), 0.0, entry.page_break, true, context.page_index, walk.page_break_pending);
      entry.page_break = false;
      walk.page_break_pending = false;
    }

    switch (block.kind) {
      case FlowBlockKind::kGraphicGroup: PlaceGraphicGroup(walk, entry); break;
      case FlowBlockKind::kPicture: PlacePicture(walk, entry); break;
      case FlowBlockKind::kTable: PlaceTable(walk, entry); break;
      default: PlaceParagraph(walk, entry, contents); break;
    }
    walk.page_break_pending = false;
    walk.placed = true;
    walk.last_column = block.column;
  }
  ClosePage(walk, columns_end_early);
}

}  // namespace nxpdf::docx
