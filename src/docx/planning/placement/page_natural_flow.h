// The per-page flow record: how a page's native blocks flow in Word.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "docx/model/document_flow.h"
#include "docx/model/page_flow_plan.h"
#include "docx/planning/placement/natural_table_candidates.h"
#include "docx/planning/placement/physical_paragraph_plan.h"
#include "layout/page.h"

namespace nxpdf::docx {

// Begins with the page flow's own fields, of which two have a second name
// here:
//   enabled     - reflow: the body is written as Word flow (the plan's
//                 flowing-body flag); IsNaturalTextContainer reads it;
//   story_flow  - "dynamic_story_height": the Word story may take its own
//                 height (a native story page with nothing fixed intruding
//                 and no shaded run).
// `intrusion` and `positioned_body` mean what they say on the page.
// `top_margin` is the body top.
struct PageNaturalFlow : DocumentFlow {
  double column_section_top = 0.0;  // where the first flow of columns starts
  std::uint8_t complete_column_order = 0;
  // The flow cursor starts 0.05 pt below the page top, not at the body top.
  std::uint8_t page_top_cursor = 0;
  std::uint8_t emitted_geometry_cursor = 0;
  // The whole page is one single-column native story: every block owned
  // once, nothing fixed conflicting with it.
  std::uint8_t natural_story_page = 0;
  std::vector<NaturalTableCandidate> natural_table_candidates;  // one per page table

  bool& reflow() { return enabled; }
  bool reflow() const { return enabled; }
  bool& dynamic_story_height() { return story_flow; }
  bool dynamic_story_height() const { return story_flow; }
};

// One per native block of a page plan: the physical paragraph plan of a
// column's first paragraph, planned while the column section top was raised
// under a flow that plans it as the settled flow does; empty elsewhere.
using ColumnLeadPlans = std::vector<std::optional<WordNaturalParagraphLayout>>;

// Never fails; a page whose plan is not usable gets a record whose body is
// fixed. With `column_leads` the plans made on the way are kept there for
// BuildPageFlowOccupancy, which need not plan those paragraphs again.
PageNaturalFlow PlanPageNaturalFlow(const layout::Page& page, const PageFlowPlan& plan, bool emitted_geometry_cursor,
                                  ColumnLeadPlans* column_leads = nullptr);

// PlanPageNaturalFlow without raising the column section top to the first
// block of each column: every flag and table candidate the same, the column
// section top the page flow's own. Raising it places each column's first
// paragraph, which costs a natural compilation per column; callers that read
// only the flags need not pay for it.
PageNaturalFlow ClassifyPageNaturalFlow(const layout::Page& page, const PageFlowPlan& plan,
                                      bool emitted_geometry_cursor);

// Whether the finite extent lies wholly in the top 12 % of the page or starts
// in its bottom 12 %.
bool IsInPageMarginBand(const layout::Page& page, double top, double height);

// The plan is enabled, has more than one column and its native blocks fill
// the columns in order: the blocks that are not full width form one run of
// non-decreasing columns below the column count that covers every column,
// with full-width blocks only before or after that run.
bool IsCompleteFlowOrder(const PageFlowPlan& plan);

}  // namespace nxpdf::docx
