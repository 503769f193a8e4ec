#include "docx/model/document.h"

#include "docx/model/page_flow_plan.h"

namespace nxpdf::docx {

NXPDF_DEFINE_RECORD_MEMBERS(PageFlowPlan);
NXPDF_DEFINE_RECORD_MEMBERS(DocumentMembers);

}  // namespace nxpdf::docx
