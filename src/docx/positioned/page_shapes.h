// Shape normalisation of a page: decoration paint moves onto the runs it
// decorates, the white paper rectangle under a page of decorated cell text
// is dropped, and so are shapes that paint nothing a reader can see.
#pragma once

#include "layout/page.h"

namespace nxpdf::docx {

// Erases the white rectangles painted before everything else, on pages
// where some table-cell run carries decoration shapes.
void RemoveWhiteCanvasShapes(layout::Page& page);

// Erases the shapes a reader can never see: paint with no ink (neither
// filled nor stroked, or wholly transparent) and shapes wholly under an
// opaque rectangle painted later. Writing them only slows the renderer.
void RemoveInvisibleShapes(layout::Page& page);

}  // namespace nxpdf::docx
