// The cells of one turned table line, joined into one run per line before
// the page's loose runs are placed.
#pragma once

#include "layout/page.h"

namespace nxpdf::docx {

// Joins neighbouring loose runs turned a quarter turn clockwise that share one
// baseline and one look into one run, each later piece reached by a tab at
// a stop where it starts. Word writes each loose run as a box of its own, and
// a renderer lays out a page of a thousand turned boxes (a turned table, one
// per cell) in minutes; one box per line shows the same text where it was.
// A piece joins only where the room before it is more than a renderer's
// wider advances can fill, and where nothing filled was painted over it in
// between, which the joined box, painted with the first piece, would hide.
void JoinTurnedLineCells(layout::Page& page);

}  // namespace nxpdf::docx
