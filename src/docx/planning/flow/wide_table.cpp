/*
 * Decides whether a one-page document is nothing but one large table and, if so, writes a document
 * flow that holds that table alone. FlowSingleWideTable checks the document and the page,
 * IsWideFlowTable the table's size and position, and HasSpreadContent its text. A document that
 * fails a check is returned unchanged.
 */
#include "docx/planning/flow/wide_table.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "docx/positioned/table_geometry.h"

namespace nxpdf::docx {

namespace {

// At least four cells with text, spread over at least two rows and two
// columns; a merged cell occupies every row and column it spans.
bool HasSpreadContent(const layout::LayoutTable& table) {
  const std::size_t columns = table.column_widths.size();
  const std::size_t rows = table.row_heights.size();
  std::vector<bool> row_used(rows, false);
  std::vector<bool> column_used(columns, false);
  std::size_t content_cells = 0;
  for (std::size_t j = 0; j < rows; ++j) {
    for (std::size_t k = 0; k < columns; ++k) {
      const layout::LayoutTableCell& cell = table.cells[j * columns + k];
      // The text of a merged area counts once, at its origin cell; the cells it covers are
      // skipped. One origin spanning two rows and two columns marks both rows and both columns,
      // yet adds 1 to content_cells.
      if (cell.covered_by_horizontal_merge || cell.continues_vertical_merge || cell.runs.empty()) continue;
      ++content_cells;
      // The grid was validated, so both spans stay inside it.
      std::fill_n(row_used.begin() + static_cast<std::ptrdiff_t>(j), cell.row_span, true);
      std::fill_n(column_used.begin() + static_cast<std::ptrdiff_t>(k), cell.column_span, true);
    }
  }
  return content_cells >= 4 && std::count(row_used.begin(), row_used.end(), true) >= 2 &&
         std::count(column_used.begin(), column_used.end(), true) >= 2;
}

bool HoldsOnlyOneTable(const layout::Page& page) {
  return !page.raster_composition && page.shapes.empty() && page.images.empty() && page.link_regions.empty() &&
         page.attachments.empty() && page.text_runs.empty() && page.paragraphs.empty() && page.tables.size() == 1;
}

}  // namespace

bool IsWideFlowTable(const layout::Page& page, const layout::LayoutTable& table) {
  const double w = page.width;
  const double h = page.height;
  if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0.0) || !(h > 0.0)) return false;
  // This has to stay ahead of HasSpreadContent, which indexes the cells by row and column and
  // fills whole spans without bounds checks.
  if (!TablePaintOrderRange(table, page)) return false;
  if (table.column_widths.size() < 2 || table.row_heights.size() < 2) return false;
  // On a 612 x 792 page the table must be at least 367.2 wide and between 63.36 and 712.8 high,
  // start no lower than 277.2, and leave at most 122.4 on either side. The fixed minimums take
  // over on small pages: at a width of 200 the limit is 144, not 120.
  if (table.width < std::max(0.6 * w, 144.0)) return false;
  if (table.height < std::max(0.08 * h, 36.0) || table.height > 0.9 * h) return false;
  if (table.top > 0.35 * h) return false;
  const double right = w - table.left - table.width;
  const double side_limit = std::max(0.2 * w, 72.0);
  if (right < 0.0 || table.left > side_limit || right > side_limit) return false;
  return HasSpreadContent(table);
}

Document FlowSingleWideTable(Document document) {
  if (document.pages.size() != 1) return document;
  // A flow that was planned earlier wins; without this test the assignment below would replace it.
  if (!document.document_flow.text_containers.empty() || !document.document_flow.flow_order.empty()) return document;
  const layout::Page& page = document.pages.front();
  if (!HoldsOnlyOneTable(page) || !IsWideFlowTable(page, page.tables.front())) return document;
  const layout::LayoutTable& table = page.tables.front();
  DocumentFlow flow;
  flow.top_margin = table.top;
  flow.column_count = 1;
  flow.left_margin = table.left;
  flow.right_margin = std::max(page.width - table.left - table.width, 0.0);
  flow.column_width = table.width;
  FlowOrderEntry& entry = flow.flow_order.emplace_back();
  entry.kind = FlowBlockKind::kTable;  // page 0, index 0: the page's only table
  // The whole flow is replaced, so fields not set above hold their defaults.
  document.document_flow = std::move(flow);
  return document;
}

}  // namespace nxpdf::docx
