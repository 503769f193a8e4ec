#include "docx/natural/boundary_proofs.h"

namespace nxpdf::docx {

// First bodies: no continuation is proven yet.
std::vector<PageContinuation> ProveParagraphBoundaries(const Document& document) {
  return std::vector<PageContinuation>(document.pages.size());
}

bool IsPlainNativeBodyPage(const layout::Page& /*page*/, const PageFlowPlan& /*plan*/) { return false; }

bool IsParagraphContinuation(const layout::Paragraph& /*a*/, const layout::Paragraph& /*b*/) { return false; }

std::string FindBulletMarker(const layout::Paragraph& /*paragraph*/) { return {}; }

}  // namespace nxpdf::docx
