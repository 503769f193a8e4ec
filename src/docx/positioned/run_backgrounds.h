// On pages whose text flows, a band filled behind a one-line paragraph or a
// thin rule under a flowing link travels with the paragraph's first run
// instead of staying on the page.
#pragma once

#include "docx/model/page_flow_plan.h"
#include "layout/page.h"

namespace nxpdf::docx {

// Attaches the page's bands and link rules to their runs, erases them from
// the page and keeps the plan's shape margin roles in line with the shapes.
void AttachPageRunBackgrounds(layout::Page& page, PageFlowPlan& plan);

}  // namespace nxpdf::docx
