// Line pitch services of the width plan that fixed-content classification
// and region reasons use.
#pragma once

#include "layout/page.h"

namespace nxpdf::docx {

// round(2 × size) × 0.25 + 0.05, halves rounded away from zero.
double ComputeHalfSizeTolerance(double font_size);

// For two paragraphs that follow each other in one flow column: when the
// last line of the first and the first line of the second overlap
// horizontally by at least half the narrower width and one of them is a
// single line, their baseline distance (positive, at least the larger font
// size, sizes within 0.5 pt) becomes the explicit line pitch of each
// single-line paragraph whose own pitch is larger.
void AlignAdjacentLinePitch(layout::Paragraph& first, layout::Paragraph& second);

}  // namespace nxpdf::docx
