// Checks the table stages share: whether a candidate grid is part of a
// larger drawing, which rows of a table are header rows, and the box a
// clipped run covers in its source.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <utility>

#include "layout/box.h"
#include "layout/page.h"

namespace nxpdf::layout {

// `closed_boxes`, when given, holds ClosedRectangleBox of every shape looked
// at (of every page shape, or of every entry of `drawing`), worked out once
// for all the candidates of a page.
bool IsPartOfLargerDrawing(const Page& page, const Box& candidate, const std::set<std::uint64_t>& shapes,
                           bool nested, std::span<const std::optional<Box>> closed_boxes = {});
// The same over some of a page's shapes, named by pointer: `shapes` are
// positions in `drawing`, and the page's size bounds the panels.
bool IsPartOfLargerDrawing(std::span<const Shape* const> drawing, double page_width, double page_height,
                           const Box& candidate, const std::set<std::uint64_t>& shapes, bool nested,
                           std::span<const std::optional<Box>> closed_boxes = {});
std::optional<Box> ClosedRectangleBox(const Shape& shape);
bool BoxWithinBox(const Box& outer, const Box& inner);
void MarkHeaderRows(LayoutTable& table);
// Across, from the first to the last glyph that is not an ASCII blank, of
// an upright run whose glyphs all lie in `box` (within `margin`): nothing
// otherwise.
std::optional<std::pair<double, double>> NonBlankGlyphsAcross(const TextRun& run, const Box& box, double margin);
std::optional<Box> ComputeRunSourceBox(const TextRun& run);

}  // namespace nxpdf::layout
