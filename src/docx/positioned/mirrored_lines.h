// Lines drawn through a left-right mirror, joined into one run per line
// before the page's loose runs are placed.
#pragma once

#include "layout/page.h"

namespace nxpdf::docx {

// Joins neighbouring loose runs of the page that one mirrored line holds:
// Word writes each loose run as a box of its own, and a mirrored line's
// pieces, each made upright over its own span, would read in mirror order
// from left to right. Pieces join as the layout joins loose pieces, except
// that a paint operation between them that painted nothing (a word space
// shown on its own) does not keep them apart.
void JoinMirroredLinePieces(layout::Page& page);

}  // namespace nxpdf::docx
