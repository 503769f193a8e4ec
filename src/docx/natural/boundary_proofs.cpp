#include "docx/natural/boundary_proofs.h"

namespace nxpdf::docx {

// No continuation is proven yet: one disabled record per page.
std::vector<PageContinuation> ProveParagraphBoundaries(const Document& document) {
  return std::vector<PageContinuation>(document.pages.size());
}

}  // namespace nxpdf::docx
