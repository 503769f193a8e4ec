// The column grid of a page set in two to four columns, found by the page
// analysis from the left edges of its plain body paragraphs with the
// planner's word on which of them flow, and the look-ups that place a span
// or a paragraph into one of its columns.
#pragma once

#include "layout/analysis/columns.h"
#include "layout/page.h"

namespace nxpdf::docx {

using layout::ColumnGrid;
using layout::ColumnWidthAt;
using layout::FindParagraphColumn;
using layout::FindSpanColumn;
using layout::HasPerColumnWidths;

// The planner's answers to the grid's questions: a body paragraph flows
// when IsFlowableBodyParagraph says so, and its text opens with the size
// of its first run in reading order.
const layout::ColumnJudges& WordColumnJudges();

// The page's grid under WordColumnJudges.
ColumnGrid DetectColumnGrid(const layout::Page& page);

}  // namespace nxpdf::docx
