// The per-page flow record: how a page's native blocks flow in Word.
#pragma once

#include "docx/document_flow.h"
#include "docx/page_flow_plan.h"
#include "layout/page.h"

namespace nxpdf::docx {

// The fields of a DocumentFlow for one page; `story_flow` tells that the
// page's content flows natively in Word.
struct PageNativeFlow : DocumentFlow {};

PageNativeFlow PlanPageNativeFlow(const layout::Page& page, const PageFlowPlan& plan, bool emitted_geometry_cursor);

}  // namespace nxpdf::docx
