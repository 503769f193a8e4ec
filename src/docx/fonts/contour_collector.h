// The receiver of FreeType's outline decomposition that turns any glyph
// outline (quadratic, cubic, or a stroked border) into straight-line TrueType
// contours on the integer font-unit grid, under a point budget.
#pragma once

#include <cstdint>
#include <exception>
#include <vector>

#include <ft2build.h>
#include FT_OUTLINE_H

#include "fonts/sfnt_outline.h"

namespace nxpdf::docx {

// One per glyph decomposition.
struct OutlineContourCollector {
  std::vector<fonts::TrueTypeContour> contours;
  fonts::OutlinePoint current;  // pen position, already scaled
  // An exception raised inside a callback; it must not unwind through
  // FreeType's C frames, so it waits here for the caller.
  std::exception_ptr captured;
  std::uint64_t point_count = 0;
  std::uint64_t point_budget = 65535;
  double scale = 1.0;  // applied to every incoming coordinate
};

// The move, line, conic and cubic callbacks over an OutlineContourCollector
// (shift 0, delta 0).
const FT_Outline_Funcs& OutlineContourCallbacks();

// Decomposes `outline` into `collector`; FreeType's error, 0 on success. The
// caller checks `collector.captured` first.
FT_Error CollectOutlineContours(const FT_Outline& outline, OutlineContourCollector& collector);

// Reverses the point order of every contour: the winding TrueType fills is
// the opposite of the one PostScript outlines use.
void ReverseContours(std::vector<fonts::TrueTypeContour>& contours);

}  // namespace nxpdf::docx
