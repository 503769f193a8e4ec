// The column grid of a page set in two to four columns, found from the left
// edges of its plain body paragraphs, and the look-ups that place a span or
// a paragraph into one of its columns.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "layout/page.h"

namespace nxpdf::docx {

struct ColumnGrid {
  double left_margin = 0.0;
  double right_margin = 0.0;  // always the left margin: the page is taken as symmetric
  double column_width = 0.0;  // uniform grid; 0 with per-column widths
  double column_gap = 0.0;
  std::vector<double> column_widths;  // per-column grid only
  std::vector<double> column_gaps;
  std::vector<double> column_lefts;  // ascending; one per column
  std::uint8_t valid = 0;
};

ColumnGrid DetectColumnGrid(const layout::Page& page);

bool HasPerColumnWidths(const ColumnGrid& grid);
double ColumnWidthAt(const ColumnGrid& grid, std::size_t column);

// The one column whose box holds the span and to which it is left-aligned
// or centred within `tolerance`; nothing for none or several.
std::optional<std::size_t> FindSpanColumn(double left, double width, const ColumnGrid& grid, double tolerance);
// The one column holding the paragraph, a list level allowing up to one
// inch of indent per level.
std::optional<std::size_t> FindParagraphColumn(const layout::Paragraph& paragraph, const ColumnGrid& grid,
                                               double tolerance);

// Middle value of a sorted copy (mean of the two middle ones for an even
// count); 0 for no values.
double MedianOf(std::span<const double> values);

}  // namespace nxpdf::docx
