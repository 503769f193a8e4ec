// Checks the table stages share: whether a candidate grid is part of a
// larger drawing, which rows of a table are header rows, and the box a
// clipped run covers in its source.
#pragma once

#include <cstdint>
#include <optional>
#include <set>

#include "layout/analysis/box.h"
#include "layout/page.h"

namespace nxpdf::layout {

bool IsPartOfLargerDrawing(const Page& page, const Box& candidate, const std::set<std::uint64_t>& shapes,
                           bool nested);
std::optional<Box> ClosedRectangleBox(const Shape& shape);
bool BoxWithinBox(const Box& outer, const Box& inner);
void MarkHeaderRows(LayoutTable& table);
std::optional<Box> ComputeRunSourceBox(const TextRun& run);

}  // namespace nxpdf::layout
