// The margin content of every page: its own header and footer stories when
// the page needs them.
#pragma once

#include <vector>

#include "docx/document.h"
#include "docx/page_margin_content.h"

namespace nxpdf::docx {

// One entry per page, in page order.
std::vector<PageMarginContent> CollectMarginDecorations(const Document& document);

}  // namespace nxpdf::docx
