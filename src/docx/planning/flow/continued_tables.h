// A document that is one long table broken over its pages becomes one Word
// table with repeated header rows that flows through the whole document; the
// page plans of text-flow conversions get their flowing-body flag and the
// right margin of their measured text.
#pragma once

#include <cstdint>
#include <optional>

#include "docx/model/document.h"
#include "docx/model/page_flow_plan.h"
#include "layout/page.h"

namespace nxpdf::docx {

// The right edge (points from the left page edge) of the page's full text
// lines, measured from their source advances; nothing unless at least three
// lines reach across most of the page.
std::optional<double> MeasureTextRightEdge(const layout::Page& page, const PageFlowPlan& plan);

// Whether page `k` holds one valid table and nothing else but flowing
// paragraphs above it (first page) or paragraphs and plain pictures below it
// (last page).
bool IsContinuedTablePage(const Document& document, std::uint64_t k);

// The leading header rows: the set flags from the first row on, or else a
// first row of at least two filled or bold cells; 0 when neither holds.
std::uint64_t CountHeaderRows(const layout::LayoutTable& table);

bool SameHeaderCell(const layout::LayoutTableCell& a, const layout::LayoutTableCell& b);
bool SameCellBorder(const layout::CellBorder& a, const layout::CellBorder& b);

// The rectangle is finite, not empty, within the table's horizontal extent
// and on the page (0.5 pt slack).
bool IsInsideTableColumns(const layout::LayoutTable& table, const layout::Page& page, double x, double y,
                          double width, double height);

// Copies the paragraphs above (`above`) or below the table of page `k`, and
// below it the page's pictures, into `flow` as entries in top order, and
// narrows the flow's top or bottom margin to them.
void AppendEdgePageContent(const Document& document, DocumentFlow& flow, std::uint64_t k, bool above);

}  // namespace nxpdf::docx
