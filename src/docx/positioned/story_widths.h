// Single-column sections widen to hold the widest text box their page keeps
// positioned, and a document-wide story starts at the first line of its
// paragraphs.
#pragma once

#include "docx/model/document_flow.h"
#include "docx/model/page_flow_plan.h"
#include "layout/page.h"

namespace nxpdf::docx {

// The width (points) of the widest positioned paragraph or loose run of the
// page; flowing elements of the plan are left out. 0 when nothing counts.
double MeasurePositionedTextWidth(const layout::Page& page, const PageFlowPlan* plan);

// Widens the single column of a non-reflowing flow to `needed` (rounded up
// to 1/20 pt, at most up to the page's right edge) by shrinking the right
// margin; true when it changed the flow.
bool ExpandSectionWidth(double page_width, double needed, DocumentFlow& flow);

}  // namespace nxpdf::docx
