// The margin content of every page: its own header and footer stories when
// the page needs them, built from the document's stories and the margin
// marks of the page's flow plan.
#pragma once

#include <vector>

#include "docx/model/document.h"
#include "docx/model/page_margin_content.h"

namespace nxpdf::docx {

// One entry per page, in page order. Decoration references point into the
// document's pages and stay valid while the document lives unchanged.
// Throws std::out_of_range when a page decoration names a shape or picture
// the page does not have.
std::vector<PageMarginContent> CollectMarginDecorations(const Document& document);

}  // namespace nxpdf::docx
