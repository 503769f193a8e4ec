#include "docx/natural/page_native_blocks.h"

namespace nxpdf::docx {

// First bodies: the page's native flow is not written yet.
void PlanPageNativeBlocks(PageNativeContext& /*context*/, bool /*anchored*/) {}

void OpenLayoutCell(PageNativeWalk& walk, std::uint64_t index) {
  walk.story().blocks.emplace_back(LayoutCellStartBlock{index < walk.grid.size() ? walk.grid[index] : 0});
  walk.cell = index;
}

void OpenLayoutTable(PageNativeWalk& walk) {
  walk.story().blocks.emplace_back(LayoutTableStartBlock{walk.grid});
  OpenLayoutCell(walk, 0);
  walk.table_open = true;
}

void CloseLayoutTable(PageNativeWalk& walk) {
  if (!walk.table_open) return;
  walk.story().blocks.emplace_back(LayoutCellEndBlock{});
  walk.story().blocks.emplace_back(LayoutTableEndBlock{});
  walk.table_open = false;
}

ContentsGap AppendContentsGap(NaturalStoryLayout& story, bool& open, bool is_contents_entry, double space_before,
                              bool page_break) {
  SetContentsControlState(story, open, is_contents_entry);
  return {space_before, page_break};
}

}  // namespace nxpdf::docx
