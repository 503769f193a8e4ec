// The per-page flow record: how a page's native blocks flow in Word.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "docx/model/document_flow.h"
#include "docx/model/page_flow_plan.h"
#include "docx/planning/placement/natural_table_candidates.h"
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
  bool complete_column_order = false;
  // The flow cursor starts 0.05 pt below the page top, not at the body top.
  bool page_top_cursor = false;
  bool emitted_geometry_cursor = false;
  // The whole page is one single-column native story: every block owned
  // once, nothing fixed conflicting with it.
  bool natural_story_page = false;
  std::vector<NaturalTableCandidate> natural_table_candidates;  // one per page table

  bool& reflow() { return enabled; }
  bool reflow() const { return enabled; }
  bool& dynamic_story_height() { return story_flow; }
  bool dynamic_story_height() const { return story_flow; }
};

// The page flow record before a complete column order is settled: every
// flag and table candidate, the column section top the page flow's own.
PageNaturalFlow ClassifyBeforeColumnOrder(const layout::Page& page, const PageFlowPlan& plan,
                                         bool emitted_geometry_cursor);
// A complete column order starts the flow at the page top, and only a
// positioned body keeps the intrusion flag.
void SettleCompleteColumnOrder(const PageFlowPlan& plan, PageNaturalFlow& flow);

// PlanPageNaturalFlow (natural text planning) without raising the column section top to the first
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
