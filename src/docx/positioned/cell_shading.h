// Fill rectangles painted behind the text of table cells travel with the
// cell's runs: the background of a code sample in a cell, or a fill inside a
// simple cell of a ruled table.
#pragma once

#include <vector>

#include "layout/box.h"
#include "layout/page.h"

namespace nxpdf::docx {

// Cuts `cut` out of every rectangle of the list: a rectangle it misses stays
// whole, one it hits becomes its non-empty top, bottom, left and right
// strips, in that order.
std::vector<layout::Box> SubtractRectangle(const std::vector<layout::Box>& pieces, const layout::Box& cut);

// Monospace runs in table cells take the rectangles drawn around them as
// decoration shapes, or, in a cell with its own fill, as run shading with
// the frame lines cut around the cell's glyphs.
void AttachCellRunShading(layout::Page& page);

// A fill rectangle inside one simple cell of a ruled table, behind a row of
// at least two runs that span it, becomes a decoration shape of the row's
// first run.
void AttachRuledCellFills(layout::Page& page);

}  // namespace nxpdf::docx
