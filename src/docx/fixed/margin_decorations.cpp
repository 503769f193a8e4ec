#include "docx/fixed/margin_decorations.h"

namespace nxpdf::docx {

// Margin decorations are not detected yet: every page gets an entry, none
// present, so no page has margin parts of its own.
std::vector<PageMarginContent> CollectMarginDecorations(const Document& document) {
  return std::vector<PageMarginContent>(document.pages.size());
}

}  // namespace nxpdf::docx
