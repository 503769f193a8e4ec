#include "docx/plan/page_native_flow.h"

namespace nxpdf::docx {

// Planning a page's native flow is not built yet: no page flows natively.
PageNativeFlow PlanPageNativeFlow(const layout::Page& /*page*/, const PageFlowPlan& /*plan*/,
                                  bool /*emitted_geometry_cursor*/) {
  return {};
}

}  // namespace nxpdf::docx
