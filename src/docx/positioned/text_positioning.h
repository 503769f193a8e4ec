// Whether one text run can be set as ordinary Word text in a flowing
// paragraph, and if not, why it must stay where the PDF painted it.
#pragma once

#include <string>

#include "layout/page.h"

namespace nxpdf::docx {

// The reason the run stays positioned (the texts of page_flow_plan.h), or an
// empty string when it may flow. Only the page's width and height are read.
// Inside a table cell a clipped run with a clean source box may flow.
std::string ClassifyTextPositioning(const layout::TextRun& run, const layout::Page& page, bool inTableCell);

}  // namespace nxpdf::docx
