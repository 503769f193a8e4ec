// Whether a recognised table's geometry and cell grid can be written as a
// Word table on its page.
#pragma once

#include "layout/page.h"

namespace nxpdf::docx {

// A finite box with x, y >= 0 and positive size inside the page (0.5 pt
// slack), a grid of one cell per position whose measures add up to the box
// within max(2 %, 2 pt), and merged cells that cover the grid exactly once.
bool ValidateTableGeometry(const layout::LayoutTable& table, const layout::Page& page);

}  // namespace nxpdf::docx
