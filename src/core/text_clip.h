// The per-page text-clip check: runs that a PDF text clip cuts at the top or
// right edge are given clipped-glyph fonts so that Word shows them cut too.
#pragma once

#include "layout/page.h"

namespace nxpdf::pdf_to_docx {

// Changes the page in place; does not fail.
void CheckTextClipOverflow(layout::Page& page);

}  // namespace nxpdf::pdf_to_docx
