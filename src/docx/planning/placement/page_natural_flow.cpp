/*
 * Decides for one page which parts of its flow can be left to Word, by checking the page's
 * geometry and contents against the native blocks of the plan. ClassifyPageNaturalFlow runs two
 * steps: ClassifyBeforeColumnOrder copies the plan's flow and fills the flags, then
 * SettleCompleteColumnOrder overrides the body top and the intrusion flag when the blocks fill the
 * columns in order. The column section top can fall back to the body top, so it has to be taken
 * before the second step sets that to zero. The checks only read the page and the plan, and share
 * one vertical band measured from the paragraphs that native blocks name.
 */
#include "docx/planning/placement/page_natural_flow.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "docx/measure/paragraph_lines.h"
#include "docx/planning/placement/flow_occupancy.h"
#include "docx/planning/placement/word_plan.h"

namespace nxpdf::docx {

namespace {

// Share of the page height at its top and at its bottom where headers,
// footers and their rules stand.
constexpr double kMarginBandShare = 0.12;

// The vertical band over which the page's flowing paragraphs stand.
struct FlowingBand {
  double top = 0.0;
  double bottom = 0.0;

  // Both comparisons are strict, so content that merely touches the band is outside it: with a
  // band from 100 to 300, an extent at 80 of height 20 ends at 100 and does not overlap.
  bool Overlaps(double y, double height) const { return y < bottom && y + height > top; }
};

FlowingBand MeasureFlowingBand(const layout::Page& page, const PageFlowPlan& plan) {
  // Starts inside out, so that the first paragraph sets both edges. If no text block is found the
  // band stays inverted, and nothing that starts at or below the page top overlaps it.
  FlowingBand band{page.height, 0.0};
  for (const NativeBlock& block : plan.nativeBlocks) {
    // An index past the paragraphs is only skipped here; HasCompleteOwnership is what turns it
    // into a refusal.
    if (block.kind != FlowBlockKind::kTextContainer || block.index >= page.paragraphs.size()) continue;
    const layout::Paragraph& paragraph = page.paragraphs[block.index];
    band.top = std::min(band.top, paragraph.top);
    band.bottom = std::max(band.bottom, paragraph.top + paragraph.height);
  }
  return band;
}

bool HasNonzeroParagraphCode(const PageFlowPlan& plan, std::size_t index) {
  // A paragraph past the end of the roles counts as zero, which makes a paragraph that does not
  // flow ineligible in AreAllBlocksEligible.
  return index < plan.paragraphMarginRoles.size() && plan.paragraphMarginRoles[index] != 0;
}

// Positioned content that reaches into the flowing band, or a flowing paragraph
// whose runs overlap one another as Word would never set them.
bool HasIntrusion(const layout::Page& page, const PageFlowPlan& plan, const FlowingBand& band) {
  for (std::size_t i = 0; i < page.paragraphs.size(); ++i) {
    const layout::Paragraph& paragraph = page.paragraphs[i];
    if (IsParagraphFlowing(plan, i) ? HasHalfEmOverlappingRun(paragraph)
                                     : band.Overlaps(paragraph.top, paragraph.height)) {
      return true;
    }
  }
  // Runs held by the page itself are tested by height alone; a run standing beside the text still
  // counts as an intrusion.
  return std::ranges::any_of(page.text_runs,
                             [&](const layout::TextRun& run) { return band.Overlaps(run.top, run.height); });
}

bool AreAllBlocksEligible(const layout::Page& page, const PageFlowPlan& plan) {
  for (std::size_t i = 0; i < page.paragraphs.size(); ++i) {
    if (!IsParagraphFlowing(plan, i) && !HasNonzeroParagraphCode(plan, i)) return false;
  }
  for (std::size_t i = 0; i < page.images.size(); ++i) {
    if (!IsNativePicture(plan, i)) return false;
  }
  for (std::size_t i = 0; i < page.tables.size(); ++i) {
    if (!IsNaturallyOwnedTable(plan, i)) return false;
  }
  return true;
}

// Every eligible paragraph, native picture and owned table is named by
// exactly one native block, and nothing else is named.
bool HasCompleteOwnership(const layout::Page& page, const PageFlowPlan& plan) {
  // Without this an empty page would pass, since the loops below would have nothing to compare.
  if (plan.nativeBlocks.empty()) return false;
  std::vector<int> paragraphs(page.paragraphs.size(), 0);
  std::vector<int> pictures(page.images.size(), 0);
  std::vector<int> tables(page.tables.size(), 0);
  for (const NativeBlock& block : plan.nativeBlocks) {
    std::vector<int>* named = nullptr;
    if (block.kind == FlowBlockKind::kTextContainer) named = &paragraphs;
    if (block.kind == FlowBlockKind::kPicture) named = &pictures;
    if (block.kind == FlowBlockKind::kTable) named = &tables;
    // The order of the tests matters: the index is checked before it is used, and the count is
    // raised last. A second block with the same index raises it to 2 and fails.
    if (named == nullptr || block.index >= named->size() || ++(*named)[block.index] > 1) return false;
  }
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    // Compared in both directions: a flowing paragraph that no block names fails, and so does a
    // named one that does not flow.
    if ((paragraphs[i] == 1) != IsParagraphFlowing(plan, i)) return false;
  }
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    if ((pictures[i] == 1) != IsNativePicture(plan, i)) return false;
  }
  for (std::size_t i = 0; i < tables.size(); ++i) {
    if ((tables[i] == 1) != IsNaturallyOwnedTable(plan, i)) return false;
  }
  return true;
}

bool HasShapeConflict(const layout::Page& page, const FlowingBand& band) {
  return std::ranges::any_of(page.shapes, [&](const layout::Shape& shape) {
    if (!shape.fills && !shape.strokes) return false;
    // A painted shape is accepted only inside a margin band and clear of the text. On a page 800
    // high the top band ends at 96, so a shape from 40 to 50 passes unless a flowing paragraph
    // starts above 50.
    return !IsInPageMarginBand(page, shape.top, shape.height) || band.Overlaps(shape.top, shape.height);
  });
}

bool AreLinksSettled(const layout::Page& page, const PageFlowPlan& plan) {
  for (std::size_t i = 0; i < page.link_regions.size(); ++i) {
    const layout::LinkRegion& link = page.link_regions[i];
    if (!IsInPageMarginBand(page, link.top(), link.height()) && !IsNativeLink(plan, i)) return false;
  }
  return true;
}

bool HasShadedParagraphRun(const layout::Page& page) {
  return std::ranges::any_of(page.paragraphs, [](const layout::Paragraph& paragraph) {
    return std::ranges::any_of(paragraph.runs,
                               [](const layout::TextRun& run) { return !run.decoration_shapes.empty(); });
  });
}

// Whether the page holds only what its native reading order places, so
// that the flow cannot start at the body top as the source geometry has it.
bool IsPurelyNaturalPage(const layout::Page& page, const PageFlowPlan& plan) {
  if (!plan.enabled || !page.text_runs.empty() || plan.nativeReadingOrder.size() != page.paragraphs.size() ||
      !page.shapes.empty() || !page.images.empty() || !page.attachments.empty()) {
    return false;
  }
  if (!std::ranges::all_of(plan.tableReasons, [](const std::string& reason) { return reason.empty(); })) return false;
  for (std::size_t i = 0; i < page.link_regions.size(); ++i) {
    if (!IsNativeLink(plan, i)) return false;
  }
  return true;
}

}  // namespace

PageNaturalFlow ClassifyBeforeColumnOrder(const layout::Page& page, const PageFlowPlan& plan,
                                         bool emitted_geometry_cursor) {
  PageNaturalFlow flow;
  // Copies only the DocumentFlow part and leaves the other fields at their defaults. It has to
  // come first, because the lines below overwrite some of the copied fields.
  static_cast<DocumentFlow&>(flow) = plan.flow;
  flow.emitted_geometry_cursor = emitted_geometry_cursor;
  // Writes through to `enabled`, replacing the value just copied from the plan's flow.
  flow.reflow() = plan.reflowing;
  flow.positioned_body = !plan.reflowing;

  const FlowingBand band = MeasureFlowingBand(page, plan);
  // Only ever raises the flag, so an intrusion already set in the plan's flow survives.
  if (HasIntrusion(page, plan, band)) flow.intrusion = true;
  // Kept apart from the condition below because the table candidates need it even when the page is
  // not a story page.
  const bool ownership = HasCompleteOwnership(page, plan);
  const bool story_page = plan.enabled && plan.reflowing && plan.flow.column_count == 1 &&
                          std::isfinite(page.width) && page.width > 0.0 && std::isfinite(page.height) &&
                          page.height > 0.0 && AreAllBlocksEligible(page, plan) && ownership &&
                          AreLinksSettled(page, plan) && !HasShapeConflict(page, band) && page.text_runs.empty() &&
                          !page.raster_composition && page.rotation == 0 && page.attachments.empty();
  flow.natural_story_page = story_page;
  flow.natural_table_candidates = ClassifyNaturalTableCandidates(page, plan, ownership, story_page);
  flow.dynamic_story_height() = story_page && !flow.intrusion && !HasShadedParagraphRun(page);

  flow.column_section_top = flow.section_tops.empty() ? flow.top_margin : flow.section_tops.front();
  flow.complete_column_order = IsCompleteFlowOrder(plan);
  flow.page_top_cursor = emitted_geometry_cursor && !IsPurelyNaturalPage(page, plan);
  return flow;
}

// A story page needs exactly one column and a complete order at least two, so this step never
// touches a page whose dynamic story height is set.
void SettleCompleteColumnOrder(const PageFlowPlan& plan, PageNaturalFlow& flow) {
  if (!flow.complete_column_order) return;
  flow.top_margin = 0.0;
  flow.intrusion = !plan.reflowing;
}

PageNaturalFlow ClassifyPageNaturalFlow(const layout::Page& page, const PageFlowPlan& plan,
                                      bool emitted_geometry_cursor) {
  PageNaturalFlow flow = ClassifyBeforeColumnOrder(page, plan, emitted_geometry_cursor);
  SettleCompleteColumnOrder(plan, flow);
  return flow;
}

bool IsInPageMarginBand(const layout::Page& page, double top, double height) {
  if (!std::isfinite(top) || !std::isfinite(height) || height < 0.0) return false;
  // A page height of 800 gives bands up to 96 and from 704. An extent at 90 of height 10 ends at
  // 100 and is in neither, while one at 710 counts however far down it runs.
  return kMarginBandShare * page.height >= top + height || top >= (1.0 - kMarginBandShare) * page.height;
}

bool IsCompleteFlowOrder(const PageFlowPlan& plan) {
  const std::uint64_t columns = plan.flow.column_count;
  const std::vector<NativeBlock>& blocks = plan.nativeBlocks;
  // Covering every column takes a block per column at least.
  if (!plan.enabled || columns < 2 || columns > blocks.size()) return false;
  const auto first = std::ranges::find_if(blocks, [](const NativeBlock& b) { return !b.full_width; });
  const auto end = std::find_if(first, blocks.end(), [](const NativeBlock& b) { return b.full_width; });
  // Full-width blocks only before or after the one run of column blocks.
  if (std::any_of(end, blocks.end(), [](const NativeBlock& b) { return !b.full_width; })) return false;
  // Reached with both at the end of the list when every block is full width.
  if (first == end) return false;
  std::vector<bool> covered(columns, false);
  std::uint64_t previous = 0;
  for (auto it = first; it != end; ++it) {
    // With three columns, blocks in 0, 0, 1, 2 pass, and 0, 2, 1 stops here at the step back.
    // Blocks in 0, 0, 2 get through the loop but leave column 1 uncovered and fail at the end.
    if (it->column >= columns || it->column < previous) return false;
    covered[it->column] = true;
    previous = it->column;
  }
  return std::ranges::all_of(covered, [](bool c) { return c; });
}

}  // namespace nxpdf::docx
