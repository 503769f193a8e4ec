// A one-page document made of one large table flows as a native Word table
// in a one-column section instead of a positioned block.
#pragma once

#include "docx/model/document.h"
#include "layout/page.h"

namespace nxpdf::docx {

// Fills the document flow with the page's only table when the document is
// one page holding nothing but that table and the table is wide enough to be
// the page's body; otherwise returns the document exactly as it came.
Document FlowSingleWideTable(Document document);

// Whether the table, with a valid grid and paint orders, spans most of the
// page's width, starts in its upper part and carries text spread over at
// least two rows and two columns.
bool IsWideFlowTable(const layout::Page& page, const layout::LayoutTable& table);

}  // namespace nxpdf::docx
