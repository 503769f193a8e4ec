/*
 * Makes the section breaks, spacers and contents control marks of a story and decides where two
 * pages need separate sections. The append helpers add at the end of `story.blocks`, so the order
 * of calls is the order in the document. Sizes and margins are compared in twips, which keeps tiny
 * differences in points from starting a section. The section test combines page size and label
 * with the margins and margin content of the page plans.
 */
#include "docx/planning/natural/story_layout.h"

#include <algorithm>
#include <cmath>

#include "docx/measure/word_units.h"

namespace nxpdf::docx {

namespace {

// A twip is a twentieth of a point, so widths of 612 and 612.01 both give 12240 and count as
// equal. The result is at least 1.
long long SizeTwips(double points) { return std::max<long long>(std::llround(points * 20.0), 1); }

// Null for a page without a plan; callers must test for it.
const PageFlowPlan* FindPlan(const Document& document, std::uint64_t page) {
  return page < document.page_flow_plans.size() ? &document.page_flow_plans[page] : nullptr;
}

}  // namespace

SectionBreakBlock MakeSectionBreak(const layout::Page& page, std::int32_t type, bool first_section,
                                   double top, const DocumentFlow* flow,
                                   const std::optional<layout::PageLabel>& label,
                                   bool own_paragraph) {
  SectionBreakBlock block;
  // Keeps the page's address, so the page must outlive the block. Flow and label are copied, and a
  // null flow leaves the block's default.
  block.page = &page;
  block.section_type = type;
  block.use_document_margins = first_section;
  block.own_paragraph = own_paragraph;
  block.top_margin = top;
  if (flow) block.flow = *flow;
  if (label) block.page_label = *label;
  return block;
}

DocumentFlow OneColumnCopy(const DocumentFlow& flow) {
  DocumentFlow reset = flow;
  reset.column_count = 1;
  // Back to the default rather than the old column's width; margins and the other fields stay as
  // copied.
  reset.column_width = DocumentFlow{}.column_width;
  reset.column_gap = 0.0;
  reset.column_widths.clear();
  reset.column_gaps.clear();
  return reset;
}

void AppendSectionBreak(NaturalStoryLayout& story, const layout::Page& page, std::int32_t type,
                        bool first_section, double top, const DocumentFlow* flow,
                        const std::optional<layout::PageLabel>& label, bool own_paragraph) {
  story.blocks.emplace_back(MakeSectionBreak(page, type, first_section, top, flow, label, own_paragraph));
}

void AppendSpacerParagraph(NaturalStoryLayout& story, double space_before, bool page_break_before,
                           bool column_break, std::uint64_t page_index, bool bookmarks) {
  std::uint64_t twips = 0;
  // Space that is not finite, zero or negative becomes 0 twips, but the spacer is still appended
  // for its breaks and bookmarks. 12.5 points give 250 twips; 0.02 points round to 0.
  if (std::isfinite(space_before) && space_before > 0.0) {
    const long long rounded = std::llround(space_before * 20.0);
    twips = rounded >= 1 ? static_cast<std::uint64_t>(rounded) : 0;
  }
  story.blocks.emplace_back(
      SpacerParagraphBlock{twips, page_break_before, column_break, page_index, bookmarks});
}

// Trims the space above a table so that its bottom border ends a twip above the foot. With a foot
// at 720, a `word_bottom` of 719.5 and 0.75 of remaining border, the overrun is 0.3, and a space
// of 10 becomes 9.7.
double FitTableAboveFoot(const layout::LayoutTable& table, const layout::Page& page, const DocumentFlow& flow,
                         double space, double word_bottom) {
  constexpr double kTwip = 0.05;
  const double foot = page.height - flow.bottom_margin;
  // A table already past the foot in the source is left alone. The test for rows keeps `size() -
  // 1` below from wrapping around.
  if (!std::isfinite(word_bottom) || !std::isfinite(table.top + table.height) || table.row_heights.empty() ||
      table.top + table.height > foot) {
    return space;
  }
  const std::size_t last = table.row_heights.size() - 1;
  const double rest_of_border = MeasureRowBorderInsets(table, last) - MeasureRowBorderAllowance(table, last);
  const double overrun = word_bottom + rest_of_border + kTwip - foot;
  // When the overrun exceeds the space, trimming could not make the table fit, so the space is
  // kept whole; the result never turns negative through trimming.
  if (overrun <= 0.0 || overrun > space) return space;
  return space - overrun;
}

void SetContentsControlState(NaturalStoryLayout& story, bool& state, bool open) {
  // Appends a mark only on a change, so repeated calls with the same value add nothing. The caller
  // owns `state` and must pass the same variable throughout a story.
  if (open != state) story.blocks.emplace_back(ContentsControlBlock{open});
  state = open;
}

bool PageSectionDiffers(const layout::Page& a, const layout::Page& b) {
  if (SizeTwips(a.width) != SizeTwips(b.width) || SizeTwips(a.height) != SizeTwips(b.height)) return true;
  if (a.page_label.has_value() != b.page_label.has_value()) return true;
  if (!a.page_label) return false;
  // `b` must be the page after `a`: labels 4 then 5 continue a section, while 4 then 6, or 4 then
  // 4, start a new one.
  return a.page_label->numbering_style != b.page_label->numbering_style ||
         b.page_label->number != a.page_label->number + 1;
}

DocumentFlow GetPageSectionFlow(const Document& document, std::uint64_t page_index) {
  const auto* plan = FindPlan(document, page_index);
  return plan ? plan->flow : DocumentFlow{};
}

// Both indices must be valid pages. Only the plan lookup tolerates a missing entry, and such a
// page is compared with default margins.
bool NeedsSectionBetweenPages(const Document& document, std::uint64_t i, std::uint64_t j) {
  if (PageSectionDiffers(document.pages[i], document.pages[j])) return true;
  const auto* a = FindPlan(document, i);
  const auto* b = FindPlan(document, j);
  // Margin content on either page forces a section even when size, label and margins agree.
  if ((a && a->hasMarginContent) || (b && b->hasMarginContent)) return true;
  const DocumentFlow fa = GetPageSectionFlow(document, i);
  const DocumentFlow fb = GetPageSectionFlow(document, j);
  return PointsToPositiveTwips(fa.top_margin) != PointsToPositiveTwips(fb.top_margin) ||
         PointsToPositiveTwips(fa.bottom_margin) != PointsToPositiveTwips(fb.bottom_margin) ||
         PointsToPositiveTwips(fa.left_margin) != PointsToPositiveTwips(fb.left_margin) ||
         PointsToPositiveTwips(fa.right_margin) != PointsToPositiveTwips(fb.right_margin);
}

}  // namespace nxpdf::docx
