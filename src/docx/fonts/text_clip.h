// The per-page text-clip check: a clipped run that shows one symbol (an
// arrow, a sign, a shape) in an embedded font gets a copy of that font whose
// glyph is cut to the clip, so Word shows the symbol cut while it stays text.
#pragma once

#include "layout/page.h"

namespace nxpdf::docx {

// Changes the page in place; does not fail. Withdraws the page's clip
// overflow warning when no clipped run is left without its clip font.
void CheckTextClipOverflow(layout::Page& page);

}  // namespace nxpdf::docx
