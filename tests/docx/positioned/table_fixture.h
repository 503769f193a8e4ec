// Tables, pages and documents built in code for the table recognisers, and a
// text form of everything a recogniser may change, so that a refusal can be
// checked to leave the document exactly as it came.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "docx/model/document.h"
#include "docx/positioned/positioned_page_builders.h"
#include "layout/page.h"
#include "support/document_dump.h"

namespace nxpdf::docx::table_fixture {

using test::positioned::PageOf;

// A 40 pt wide run of 10 pt text.
inline layout::TextRun CellRun(std::string text, double left, double top, std::uint64_t paint_order,
                               bool bold = false) {
  layout::TextRun run = test::positioned::PlainRun(left, top, 40.0, 10.0, std::move(text), paint_order);
  run.bold = bold;
  return run;
}

// A grid at (left, top) with one run per cell named "r<row>c<column>"
// unless `empty_rows` says the row stays empty; the first `bold_rows` rows
// are bold. Paint orders start at `paint_order`, the table's own is the
// last of them.
inline layout::LayoutTable GridTable(double left, double top, const std::vector<double>& widths,
                                     const std::vector<double>& heights, std::size_t bold_rows = 0,
                                     std::uint64_t paint_order = 1, const std::string& prefix = "") {
  layout::LayoutTable table;
  table.left = left;
  table.top = top;
  table.column_widths = widths;
  table.row_heights = heights;
  for (double w : widths) table.width += w;
  for (double h : heights) table.height += h;
  double y = top;
  for (std::size_t r = 0; r < heights.size(); ++r) {
    double x = left;
    for (std::size_t c = 0; c < widths.size(); ++c) {
      layout::LayoutTableCell cell;
      cell.runs.push_back(CellRun(prefix + "r" + std::to_string(r) + "c" + std::to_string(c), x + 2.0, y + 2.0,
                                  paint_order++, r < bold_rows));
      table.cells.push_back(std::move(cell));
      x += widths[c];
    }
    y += heights[r];
  }
  table.max_paint_order = paint_order;
  return table;
}

// A paragraph of one run that fills its box.
inline layout::Paragraph TextParagraph(std::string text, double left, double top, double width, double height) {
  return test::positioned::ParagraphOf({test::positioned::PlainRun(left, top, width, height, std::move(text))});
}

// Everything a table recogniser reads or writes, as text.
inline std::string DumpDocument(const Document& document) { return test::DumpDocumentLayout(document); }
inline std::string FlowText(const DocumentFlow& flow) { return test::DumpDocumentFlow(flow); }

}  // namespace nxpdf::docx::table_fixture
