// Shape normalisation of a page: decoration paint moves onto the runs it
// decorates, and the white paper rectangle under a page of decorated cell
// text is dropped.
#pragma once

#include "layout/page.h"

namespace nxpdf::docx {

// Erases the white rectangles painted before everything else, on pages
// where some table-cell run carries decoration shapes.
void RemoveWhiteCanvasShapes(layout::Page& page);

}  // namespace nxpdf::docx
