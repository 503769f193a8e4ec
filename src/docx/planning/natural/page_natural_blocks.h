// A page's flowing content as story blocks: each native block of the page's
// flow plan lands at its source position in Word's flow through spacer
// paragraphs and its own space before; the columns of a page whose flow
// order is complete become one row of a layout table.
#pragma once
#include <cstdint>
#include <vector>

#include "docx/model/document.h"
#include "docx/planning/natural/flow_placements.h"
#include "docx/planning/natural/story_layout.h"
#include "docx/planning/placement/page_natural_flow.h"

namespace nxpdf::docx {

// A page's native flow and the placement of each of its native blocks,
// planned once per page.
struct PageNaturalPlacements {
  PageNaturalFlow flow;
  std::vector<FlowPlacement> placements;  // one per native block
  // Per native block: the walk writes it (its element exists and, under the
  // emitted-geometry cursor, its placement is valid). Whatever the walk does
  // not write stays positioned.
  std::vector<std::uint8_t> written;
  // Per native block: the paragraph's container as placed (empty for other
  // blocks); the walk takes it over instead of copying the paragraph again.
  std::vector<std::vector<StoryParagraph>> containers;
};

PageNaturalPlacements PlacePageNaturalBlocks(const Document& document, const layout::Page& page,
                                           const PageFlowPlan& plan);

// What the page-locked walk hands over for one page. The last two members
// are the walk's own section state, updated when the page closes a section.
struct PageNaturalContext {
  const Document& document;
  const layout::Page& page;
  const PageFlowPlan& plan;
  NaturalStoryLayout& story;
  bool page_break_before = false;
  std::uint64_t page_index = 0;
  bool complete_flow_order = false;
  bool multi_column = false;
  bool section_after = false;
  bool next_multi_column = false;
  bool& section_emitted;
  std::uint64_t& section_first;
  // Planned by the caller; planned by the walk when absent. The walk takes
  // its containers over.
  PageNaturalPlacements* placements = nullptr;
};

// The vertical cursor and the open containers while one page is walked.
struct PageNaturalWalk {
  PageNaturalContext& context;
  const PageNaturalFlow& flow;
  bool emitted_geometry = false;
  bool anchored = false;
  double cursor = 0.0;               // points
  bool page_break_pending = false;   // no anchor paragraph precedes
  bool placed = false;               // an entry was placed
  bool previous_full_width = false;
  std::uint64_t last_column = 0;
  bool contents_open = false;
  bool table_open = false;
  std::uint64_t cell = 0;            // index into the grid
  std::vector<double> column_bottoms{};
  std::vector<std::uint64_t> grid{};  // twips: column, gap, column, ...
  // The placed containers, one per native block, taken over by the walk.
  std::vector<std::vector<StoryParagraph>>* containers = nullptr;

  NaturalStoryLayout& story() { return context.story; }
};

// Appends the blocks of the page's native flow to the context's story.
// `anchored`: a page anchor paragraph precedes them on the same page.
void PlanPageNaturalBlocks(PageNaturalContext& context, bool anchored);

void OpenLayoutTable(PageNaturalWalk& walk);
void OpenLayoutCell(PageNaturalWalk& walk, std::uint64_t index);
void CloseLayoutTable(PageNaturalWalk& walk);

// One column, no column widths or gaps.
void ReduceToOneColumn(DocumentFlow& flow);

struct ContentsGap {
  double space_before = 0.0;  // points
  bool page_break = false;
};

// Opens the contents control before a contents entry, moving the entry's
// space before (and page break) in front of the control; closes an open
// control before any other paragraph.
ContentsGap AppendContentsGap(NaturalStoryLayout& story, bool& open, bool is_contents_entry,
                              double space_before, bool page_break);

}  // namespace nxpdf::docx
