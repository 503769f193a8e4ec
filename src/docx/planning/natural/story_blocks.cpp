/*
 * Turns story content in reading order into text, picture and table blocks, using a StoryCursor
 * that remembers the last page, column and bottom placed. Each Layout function asks
 * AdvanceStoryPage what the move to the entry's page requires, measures the space before from the
 * matching top, appends its block and finally updates the cursor through MarkPlaced. That order
 * matters, because the page and column decisions read the state left by the previous block. When
 * the cursor carries a planned flow block, its spacing and exit position replace those worked out
 * here.
 */
#include "docx/planning/natural/story_blocks.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>

#include "docx/measure/natural_text_eligibility.h"
#include "docx/measure/paragraph_lines.h"
#include "docx/planning/natural/columns.h"
#include "docx/planning/natural/flow_placements.h"
#include "docx/planning/natural/page_natural_blocks.h"
#include "docx/planning/placement/flow_occupancy.h"
#include "docx/planning/placement/page_natural_flow.h"

namespace nxpdf::docx {

namespace {

std::uint64_t PageCount(const StoryCursor& cursor) { return cursor.document.pages.size(); }

// Word continues a paragraph onto the next page only while the pages share
// size and numbering and the section does not end with each page.
bool PagesBreakParagraph(const StoryCursor& cursor, std::uint64_t from, std::uint64_t to) {
  // Pieces that go back to an earlier page can never share a paragraph, and pieces on one page
  // always pass this test.
  if (to < from) return true;
  if (to == from) return false;
  if (cursor.section_flow.discontinuous) return true;
  const auto& pages = cursor.document.pages;
  // Each neighbouring pair of pages on the way is compared, so a differing page in the middle
  // breaks the paragraph even if both ends match.
  for (std::uint64_t p = from; p < to; ++p) {
    if (PageSectionDiffers(pages[p], pages[p + 1])) return true;
  }
  return false;
}

// Without reflow the pieces keep their source lines, so one Word paragraph
// can carry them only at one line pitch.
bool LinesBreakParagraph(const StoryParagraph& a, const StoryParagraph& b) {
  const double pitch_a = MeasureParagraphLinePitch(a.paragraph);
  const double pitch_b = MeasureParagraphLinePitch(b.paragraph);
  // Pieces with geometry are held to a tighter pitch. Pitches of 12.0 and 12.05 break when either
  // piece has geometry, but not otherwise, where both must have several lines and differ by more
  // than 0.1.
  if ((a.geometry || b.geometry) && std::abs(pitch_a - pitch_b) > 0.025) return true;
  if (SplitRunsIntoLines(a.paragraph->runs).size() > 1 && SplitRunsIntoLines(b.paragraph->runs).size() > 1 &&
      std::abs(pitch_a - pitch_b) > 0.1) {
    return true;
  }
  return !SplitParagraphIntoLines(a.paragraph, false).empty() || !SplitParagraphIntoLines(b.paragraph, false).empty();
}

// A piece that continues a paragraph cut before it: it starts at its first
// run, as plain body text without the list label of the paragraph's head.
void MakeContinuation(StoryParagraph& piece) {
  layout::Paragraph& paragraph = piece.paragraph.Edit();
  if (!paragraph.runs.empty()) {
    // The right edge is taken before left moves, so only the left side shifts. With left 90, width
    // 400 and a first run at 108, the width becomes 382.
    const double right = paragraph.left + paragraph.width;
    paragraph.left = paragraph.runs.front().left;
    paragraph.width = std::max(0.0, right - paragraph.left);
  }
  // A default paragraph supplies the neutral list values, so they stay in step with the model's
  // defaults.
  const layout::Paragraph plain;
  paragraph.role.assign(1, 'P');
  paragraph.list_id = plain.list_id;
  paragraph.list_kind = plain.list_kind;
  paragraph.marker_style = plain.marker_style;
  paragraph.list_level = plain.list_level;
  paragraph.list_number = plain.list_number;
  paragraph.list_indent = 0.0;
  paragraph.label_runs.clear();
}

PageNaturalFlow AsNaturalFlow(const DocumentFlow& flow) {
  PageNaturalFlow native;
  // Only the DocumentFlow part is copied; the members PageNaturalFlow adds keep their defaults.
  static_cast<DocumentFlow&>(native) = flow;
  return native;
}

// Where a column of the page starts: the page's body top, or lower, below
// a block over the columns that the section of these columns follows.
double ColumnTop(const StoryCursor& cursor, std::uint64_t page) {
  const double top = GetPageBodyTop(cursor.section_flow, page);
  // The band counts only on the page it was recorded for; on other pages the columns start at the
  // body top.
  return cursor.band_top && cursor.band_top->first == page ? std::max(top, cursor.band_top->second) : top;
}

// Column start: the entry begins a later column of the page placed last.
bool StartsColumn(const StoryCursor& cursor, const StoryPageStep& step, std::uint64_t page, std::uint64_t column) {
  // A new section or a page break already moves the text, so a column start on top of it would
  // move it twice. Staying in the same column or going back to an earlier one does not count.
  return !cursor.section_start_pending && !step.page_break && cursor.page_placed && page == cursor.last_page &&
         column > cursor.last_column;
}

// Called last for each block. It clears section_start_pending, which the page step, the column
// test and the entry position all read beforehand.
void MarkPlaced(StoryCursor& cursor, std::uint64_t page, std::uint64_t column, double bottom) {
  cursor.page_placed = true;
  cursor.last_page = page;
  cursor.last_column = column;
  cursor.bottom = bottom;
  cursor.section_start_pending = false;
}

// A picture or table entry placed: where its planned block ends, else its
// own source bottom.
void MarkEntryPlaced(StoryCursor& cursor, const FlowOrderEntry& entry, double source_bottom) {
  // A planned block can end on a later page than the one it starts on, hence its own last page
  // rather than the entry's.
  if (const StoryFlowBlock* planned = cursor.flow_block) {
    MarkPlaced(cursor, planned->last_source_page, entry.column, planned->placement.exit_cursor);
  } else {
    MarkPlaced(cursor, entry.page, entry.column, source_bottom);
  }
}

}  // namespace

// With leading full-width entries the recorded tops are trusted only for page 0; later pages, and
// pages without a record, start at the top margin.
double GetPageBodyTop(const DocumentFlow& flow, std::uint64_t page) {
  if (page < flow.section_tops.size() && (flow.leading_full_width_entries == 0 || page == 0)) {
    return flow.section_tops[page];
  }
  return flow.top_margin;
}

// Does not move the cursor's last page, so the caller has to mark its block as placed, or the next
// entry would step to the same page again. The page must exist in the document; the Layout
// functions check this before calling.
StoryPageStep AdvanceStoryPage(StoryCursor& cursor, std::uint64_t page) {
  if (cursor.section_start_pending) return {true, false};
  if (cursor.page_placed && page <= cursor.last_page) return {false, false};
  const DocumentFlow& flow = cursor.section_flow;
  // In one reflowing column Word's own flow moves on to the next page.
  StoryPageStep step{true, !(flow.column_count < 2 && flow.enabled && !flow.discontinuous)};
  // Page 0 has no page before it to compare with, and the code below reads pages[page - 1].
  if (page == 0) return step;
  // A source page that began after a short one begins a Word page too.
  if (page < flow.page_breaks.size() && flow.page_breaks[page] != 0) step.page_break = true;
  const auto& pages = cursor.document.pages;
  if (flow.discontinuous || PageSectionDiffers(pages[page - 1], pages[page])) {
    const std::uint64_t first = std::min<std::uint64_t>(cursor.section_first_page, pages.size() - 1);
    // The break closes the section that ends on the previous page and takes its label from that
    // section's first page. It therefore has to be appended before section_first_page and
    // section_emitted move on.
    AppendSectionBreak(cursor.story, pages[page - 1], 1, !cursor.section_emitted, flow.top_margin, &flow,
                       pages[first].page_label, true);
    // The section break already leads to the new page, so a page break as well would be one too
    // many.
    step.page_break = false;
    cursor.section_emitted = true;
    cursor.section_first_page = page;
  }
  return step;
}

// Cuts the container wherever Word could not carry one paragraph across two pieces, and lays out
// each chunk separately. If a single piece lies on a page the document does not have, nothing is
// written.
void LayoutStoryContainer(StoryCursor& cursor, const std::vector<StoryParagraph>& container, double space_after,
                          bool lead_end) {
  const std::uint64_t pages = PageCount(cursor);
  if (container.empty() ||
      std::ranges::any_of(container, [pages](const StoryParagraph& piece) { return piece.page >= pages; })) {
    return;
  }
  std::vector<std::size_t> cuts;
  for (std::size_t f = 1; f < container.size(); ++f) {
    const StoryParagraph& before = container[f - 1];
    const StoryParagraph& piece = container[f];
    // Differences in line pitch matter only without reflow; with reflow on, page changes alone can
    // cut.
    if (PagesBreakParagraph(cursor, before.page, piece.page) ||
        (!cursor.section_flow.enabled && LinesBreakParagraph(before, piece))) {
      cuts.push_back(f);
    }
  }
  if (cuts.empty()) {
    LayoutStoryContainerChunk(cursor, container, space_after, lead_end);
    return;
  }
  // The closing end index lets the loop treat all chunks alike. Five pieces cut at 2 and 4 give
  // the ranges 0 to 2, 2 to 4 and 4 to 5.
  cuts.push_back(container.size());
  std::size_t begin = 0;
  for (std::size_t c = 0; c < cuts.size(); ++c) {
    std::vector<StoryParagraph> chunk(container.begin() + static_cast<std::ptrdiff_t>(begin),
                                      container.begin() + static_cast<std::ptrdiff_t>(cuts[c]));
    if (c > 0) std::ranges::for_each(chunk, MakeContinuation);
    const bool last = c + 1 == cuts.size();
    // The space after and the lead end belong to the whole container, so only the final chunk
    // receives them.
    LayoutStoryContainerChunk(cursor, std::move(chunk), last ? space_after : 0.0, last && lead_end);
    begin = cuts[c];
  }
}

void LayoutStoryContainerChunk(StoryCursor& cursor, std::vector<StoryParagraph> pieces, double space_after,
                               bool lead_end) {
  const std::uint64_t page_count = PageCount(cursor);
  if (pieces.empty() || pieces.front().page >= page_count || pieces.back().page >= page_count) return;
  const DocumentFlow& flow = cursor.section_flow;
  const StoryParagraph& first = pieces.front();
  if (!cursor.section_start_pending && cursor.page_placed && first.page > cursor.last_page) {
    // Has to happen before AdvanceStoryPage, which may append a section break to the story.
    SetContentsControlState(cursor.story, cursor.contents_open, false);
  }
  const StoryPageStep step = AdvanceStoryPage(cursor, first.page);
  const bool contents = DetectTocEntryLevel(first.paragraph).has_value();
  const bool column_start = !first.full_width && StartsColumn(cursor, step, first.page, first.column);

  // The position that the space before is measured from. Text that simply follows on starts at the
  // last bottom; a column start, a pending section or a new page replaces that with the matching
  // top.
  double entry_cursor = cursor.bottom;
  if (column_start) {
    entry_cursor = ColumnTop(cursor, first.page);
  } else if (cursor.section_start_pending) {
    entry_cursor = flow.top_margin;
  } else if (step.new_page) {
    entry_cursor = GetPageBodyTop(flow, first.page);
  }

  const PageNaturalFlow native = AsNaturalFlow(flow);
  const bool natural = IsNaturalTextContainer(pieces, native);
  double target_top = first.paragraph->top;
  if (!natural) {
    // Text outside the natural path is aimed at its recorded geometry, or else at the paragraph
    // top less the offset of its first line.
    target_top = first.geometry ? first.geometry->top
                                : first.paragraph->top - MeasureFirstLineOffset(first.paragraph, !flow.discontinuous);
  }

  const StoryFlowBlock* planned = cursor.flow_block;
  FlowPlacement computed;
  if (planned == nullptr) {
    core::Result<FlowPlacement> placed =
        PlanTextContainerFlow(pieces, native, entry_cursor, target_top, &cursor.document.pages[first.page], 0, 0.0);
    if (placed) {
      computed = std::move(placed).value();
    } else {
      // A top the flow cannot hold: the text is still written, with no
      // space before it.
      computed.realized_top = computed.realized_bottom = computed.exit_cursor = entry_cursor;
    }
  }
  const FlowPlacement& placement = planned ? planned->placement : computed;
  // Planned spacing is in twips, twenty to the point, so 240 gives 12 pt.
  const double space = planned ? static_cast<double>(planned->placement.before_twips) / 20.0
                               : placement.realized_top - entry_cursor;
  // Runs before the block is appended, and may change the page break and the space. The block
  // below takes its page break from this result, and its space too when it is a contents entry.
  const ContentsGap gap = AppendContentsGap(cursor.story, cursor.contents_open, contents, space, step.page_break);

  const StoryParagraph& last = pieces.back();
  const bool spans = first.page != last.page || first.column != last.column;
  // The source bottom is only the starting value. Text outside the natural path uses flow heights
  // or the realized bottom, an estimated wrap on one page uses the realized bottom, and a planned
  // exit position overrides them all.
  double bottom = last.paragraph->top + last.paragraph->height;
  if (!natural) {
    const double base =
        spans ? last.paragraph->top - MeasureFirstLineOffset(last.paragraph, false) : placement.realized_top;
    bottom = pieces.size() > 1 ? base + MeasureParagraphFlowHeight(last.paragraph) : placement.realized_bottom;
  } else if (placement.plan.target_wrap_estimate && first.page == last.page) {
    bottom = placement.realized_bottom;
  }
  const std::uint64_t last_page = planned ? planned->last_source_page : last.page;
  if (planned) bottom = planned->placement.exit_cursor;
  // first and last refer into pieces, which is moved into the block further down, so whatever the
  // cursor needs afterwards is copied out here.
  const std::uint64_t last_column = last.column;

  NaturalParagraphBlock block;
  block.section_flow = flow;
  block.page_index = first.page;
  block.new_page = step.new_page;
  block.page_break_before = gap.page_break;
  block.column_start = column_start;
  block.lead_end = lead_end;
  block.space_before = contents ? gap.space_before : space;
  block.space_after = space_after;
  if (planned) block.occupancy = static_cast<const FlowOccupancy&>(planned->placement);
  if (placement.plan.natural_text_plan) {
    // The layout is attached only when the placement holds a natural text plan; otherwise the
    // block's layout stays unset.
    block.layout = std::make_shared<const WordNaturalParagraphLayout>(placement.plan);
  }
  block.pieces = std::move(pieces);
  cursor.story.blocks.emplace_back(std::move(block));
  MarkPlaced(cursor, last_page, last_column, bottom);
}

void LayoutStoryImage(StoryCursor& cursor, const FlowOrderEntry& entry) {
  // Done before the bounds check, so the contents control is closed even when the entry points to
  // no picture and nothing is appended.
  SetContentsControlState(cursor.story, cursor.contents_open, false);
  if (entry.page >= PageCount(cursor) || entry.index >= cursor.document.pages[entry.page].images.size()) return;
  const layout::Image& picture = cursor.document.pages[entry.page].images[entry.index];
  const DocumentFlow& flow = cursor.section_flow;
  const StoryPageStep step = AdvanceStoryPage(cursor, entry.page);
  const bool column_start = StartsColumn(cursor, step, entry.page, entry.column);
  double reference = cursor.bottom;
  if (cursor.section_start_pending) {
    reference = flow.top_margin;
  } else if (column_start) {
    reference = ColumnTop(cursor, entry.page);
  } else if (step.new_page) {
    reference = GetPageBodyTop(flow, entry.page);
  }
  const StoryFlowBlock* planned = cursor.flow_block;

  NaturalImageBlock block;
  // The block keeps a pointer into the document's pages, so the document must outlive the story
  // and its image lists must not be reallocated.
  block.picture = &picture;
  block.page_index = entry.page;
  block.column = entry.column;
  block.section_flow = flow;
  block.new_page = step.new_page;
  block.page_break_before = step.page_break;
  block.column_start = column_start;
  // A picture lying above the reference gets no space rather than a negative one: top 90 against
  // 100 gives 0, top 112 gives 12.
  block.space_before = planned ? static_cast<double>(planned->placement.before_twips) / 20.0
                               : std::max(0.0, picture.top - reference);
  block.keep_with_next = planned ? planned->keep_with_next : true;
  if (planned) block.occupancy = static_cast<const FlowOccupancy&>(planned->placement);
  cursor.story.blocks.emplace_back(std::move(block));
  MarkEntryPlaced(cursor, entry, picture.top + picture.height);
}

void LayoutStoryTable(StoryCursor& cursor, const FlowOrderEntry& entry) {
  SetContentsControlState(cursor.story, cursor.contents_open, false);
  if (entry.page >= PageCount(cursor) || entry.index >= cursor.document.pages[entry.page].tables.size()) return;
  const layout::LayoutTable& table = cursor.document.pages[entry.page].tables[entry.index];
  const DocumentFlow& flow = cursor.section_flow;
  const StoryPageStep step = AdvanceStoryPage(cursor, entry.page);
  const bool column_start = StartsColumn(cursor, step, entry.page, entry.column);
  const StoryFlowBlock* planned = cursor.flow_block;
  // A table that follows on in the same column, without a plan, gets no spacer. In the other cases
  // the spacer carries the page break and column start, since the table block is given neither.
  if (planned || step.new_page || column_start) {
    const double top = column_start ? ColumnTop(cursor, entry.page) : GetPageBodyTop(flow, entry.page);
    // The 0.05 held back here is added again in word_bottom. A table at 120 under a top of 72 gets
    // a space of 47.95, and its bottom is reckoned from 120 again.
    const double space = planned ? static_cast<double>(planned->placement.before_twips) / 20.0
                                 : std::max(0.0, table.top - top - 0.05);
    const double word_bottom =
        planned ? planned->placement.realized_bottom : top + space + 0.05 + MeasureTableWordHeight(table);
    AppendSpacerParagraph(cursor.story,
                          FitTableAboveFoot(table, cursor.document.pages[entry.page], flow, space, word_bottom),
                          step.page_break, column_start, entry.page, step.new_page);
  }
  // A table over the columns stands in a section of one column.
  const bool one_column = flow.column_count < 2 || entry.full_width != 0;
  const double left_edge = one_column ? flow.left_margin : GetColumnLeft(flow, entry.column);
  NaturalTableBlock block;
  block.table = &table;
  block.page_index = entry.page;
  // The room is what the margins leave of the page, such as 468 on a 612 pt page with margins of
  // 72, or else the width of the entry's column.
  const double room = one_column ? cursor.document.pages[entry.page].width - flow.left_margin - flow.right_margin
                                 : GetColumnWidth(flow, entry.column);
  block.left_indent = FitTableIndent(table.left, table.width, left_edge, room);
  block.room = room;
  if (planned) block.occupancy = static_cast<const FlowOccupancy&>(planned->placement);
  cursor.story.blocks.emplace_back(std::move(block));
  // Without a plan the cursor moves on by the height the table is measured to take in Word, not by
  // its source height, so the next block's space starts from there.
  MarkEntryPlaced(cursor, entry, table.top + MeasureTableWordHeight(table));
}

}  // namespace nxpdf::docx
