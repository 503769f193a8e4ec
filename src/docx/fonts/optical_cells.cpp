#include "docx/fonts/optical_cells.h"

namespace nxpdf::docx {

// Interim until the glyph metrics land: no cells are made.
Document PrepareOpticalCells(Document document) { return document; }
Document PrepareOpticalCells(Document document, const OpticalCellProbes&) { return document; }

}  // namespace nxpdf::docx
