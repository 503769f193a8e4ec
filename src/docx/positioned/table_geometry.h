// Whether a recognised table's geometry and cell grid can be written as a
// Word table on its page.
#pragma once

#include <cstdint>
#include <optional>

#include "layout/page.h"

namespace nxpdf::docx {

// A finite box with x, y >= 0 and positive size inside the page (0.5 pt
// slack), a grid of one cell per position whose positive measures add up to
// the box within max(2 %, 2 pt), header flags for no row or for every row,
// merged cells that cover the grid exactly once, and only plain horizontal
// text in the cells. Reads only the page's size; changes nothing.
bool ValidateTableGeometry(const layout::LayoutTable& table, const layout::Page& page);

struct PaintOrderRange {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
};

// The paint orders of a valid table and of every run of its uncovered cells;
// nothing when the grid is invalid or the table or one of those runs has no
// paint order.
std::optional<PaintOrderRange> TablePaintOrderRange(const layout::LayoutTable& table, const layout::Page& page);

}  // namespace nxpdf::docx
