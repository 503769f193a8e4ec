// Geometric answers about one shape that table and decoration analyses ask:
// is its path exactly one axis-aligned rectangle, and is it a thin filled
// bar (a rule line).
#pragma once

#include <optional>
#include <span>

#include "layout/box.h"
#include "layout/page.h"

namespace nxpdf::layout {

struct RuleLine {
  double position = 0.0;  // centre across the bar: y of a horizontal rule, x of a vertical one
  double start = 0.0;     // extent along the bar, start < end
  double end = 0.0;
  double thickness = 0.0;
  bool horizontal = true;
};

std::optional<Box> RectanglePathBox(std::span<const PathElement> path);
std::optional<Box> ShapePathBounds(const Shape& shape);
std::optional<Box> FilledRegionBox(const Shape& shape);
std::optional<RuleLine> RuleLineFromShape(const Shape& shape);

}  // namespace nxpdf::layout
