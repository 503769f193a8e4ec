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
// filled nor stroked, or wholly transparent), ink wholly beyond the page's
// edges, and shapes wholly under an opaque rectangle painted later. Writing
// them only slows the renderer.
void RemoveInvisibleShapes(layout::Page& page);

// Erases the shapes that lie on a solid border of a table the page writes,
// in that border's colour: the border draws them. The joints a grid's
// producer paints where its rules cross are the common case.
void RemoveShapesOnTableBorders(layout::Page& page);

// Joins the pieces a rule was drawn in (thin opaque rectangles of one
// colour that line up and touch, as a spreadsheet draws each cell's edges
// and the joints between them) into one rectangle per rule, where nothing
// of another colour was painted on the rule between its pieces. A renderer
// lays out one shape per rule instead of one per cell edge.
void JoinRulePieces(layout::Page& page);

}  // namespace nxpdf::docx
