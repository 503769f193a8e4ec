// Whether the body of a page is a two-column layout Word can reproduce as a
// section with two text columns, and in which order the page's paragraphs
// and tables flow through it. The columns themselves are the page
// analysis's edge clusters (FindEdgeColumns).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "docx/model/document_flow.h"
#include "layout/analysis/columns.h"
#include "layout/page.h"

namespace nxpdf::docx {

using layout::ChooseColumnPair;
using layout::ColumnCandidate;

// The native blocks in flow order (leading full-width blocks, the first
// column, the second, trailing full-width blocks) with the section geometry
// written into `flow`; nothing when the page has no such layout, and then
// `flow` is left untouched.
std::optional<std::vector<NativeBlock>> PlanColumnSection(const layout::Page& page,
                                                          const std::vector<std::string>& paragraphReasons,
                                                          const layout::PageRunBands& bands, DocumentFlow& flow);

}  // namespace nxpdf::docx
