/*
 * Recognises filled shapes that are really straight rules and reduces them to a centre line with a
 * thickness. A path is first matched as one axis-aligned rectangle; failing that, as two nested
 * rectangles whose even-odd fill leaves a single strip. The resulting box must then be thin and
 * long enough to count as a rule. Each step returns nothing on a mismatch, and no state is kept
 * between calls.
 */
#include "layout/analysis/tables/rule_lines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace nxpdf::layout {

namespace {

// Producers write rectangles with rounding noise in the last digits; more
// than this and an edge is really slanted.
constexpr double kSameCoordinate = 0.001;

bool Same(double a, double b) { return std::fabs(a - b) <= kSameCoordinate; }

bool Contains(const Box& outer, const Box& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

// The strip an even-odd fill leaves between two nested rectangles that share
// three sides exactly: a frame with one thick side drawn as one path.
std::optional<Box> EvenOddStrip(const Shape& shape) {
  // RectanglePathBox takes at most 8 elements, so two rectangles never need more than 16.
  if (!shape.fills || shape.strokes || !shape.even_odd || shape.path.size() > 16) return std::nullopt;
  const std::span<const PathElement> path(shape.path);
  // Starts at 1 to step over the first subpath's own move and stop at the second one.
  std::size_t split = 1;
  while (split < path.size() && path[split].kind != kMoveTo) ++split;
  if (split >= path.size()) return std::nullopt;
  const std::optional<Box> first = RectanglePathBox(path.first(split));
  const std::optional<Box> second = RectanglePathBox(path.subspan(split));
  if (!first || !second) return std::nullopt;
  // Either rectangle may be drawn first. Identical ones pass as nested but share four sides, so
  // the count below rejects them.
  const bool second_outer = Contains(*second, *first);
  const Box& outer = second_outer ? *second : *first;
  const Box& inner = second_outer ? *first : *second;
  if (!Contains(outer, inner)) return std::nullopt;

  const bool left_same = outer.left == inner.left;
  const bool top_same = outer.top == inner.top;
  const bool right_same = outer.right == inner.right;
  const bool bottom_same = outer.bottom == inner.bottom;
  if (left_same + top_same + right_same + bottom_same != 3) return std::nullopt;
  // The strip lies between the differing sides: with outer 0 to 100 across and inner 2 to 100,
  // only left differs, and right becomes 2.
  Box strip = outer;
  if (!left_same) strip.right = inner.left;
  if (!right_same) strip.left = inner.right;
  if (!top_same) strip.bottom = inner.top;
  if (!bottom_same) strip.top = inner.bottom;
  return strip;
}

}  // namespace

std::optional<Box> RectanglePathBox(std::span<const PathElement> path) {
  if (path.size() < 4 || path.size() > 8) return std::nullopt;
  if (path[0].kind != kMoveTo || path[1].kind != kLineTo || path[2].kind != kLineTo || path[3].kind != kLineTo) {
    return std::nullopt;
  }
  // A fifth element must return to the start or close the path, and only closes may follow. Four
  // points alone also pass.
  if (path.size() >= 5) {
    const PathElement& closing = path[4];
    const bool back_to_start =
        closing.kind == kLineTo && Same(closing.x1, path[0].x1) && Same(closing.y1, path[0].y1);
    if (!back_to_start && closing.kind != kClosePath) return std::nullopt;
    for (std::size_t i = 5; i < path.size(); ++i) {
      if (path[i].kind != kClosePath) return std::nullopt;
    }
  }
  for (std::size_t i = 0; i < 4; ++i) {
    if (!std::isfinite(path[i].x1) || !std::isfinite(path[i].y1)) return std::nullopt;
  }
  bool previous_vertical = false;
  for (std::size_t j = 0; j < 4; ++j) {
    const PathElement& from = path[j];
    const PathElement& to = path[(j + 1) % 4];
    const bool same_x = Same(from.x1, to.x1);
    const bool same_y = Same(from.y1, to.y1);
    // Both equal means a side without length, neither means a slanted one.
    if (same_x == same_y) return std::nullopt;
    // Sides must alternate in direction, or a path doubling back along one line would pass.
    if (j > 0 && same_x == previous_vertical) return std::nullopt;
    previous_vertical = same_x;
  }
  Box box{path[0].x1, path[0].y1, path[0].x1, path[0].y1};
  for (std::size_t i = 1; i < 4; ++i) {
    box.left = std::min(box.left, path[i].x1);
    box.top = std::min(box.top, path[i].y1);
    box.right = std::max(box.right, path[i].x1);
    box.bottom = std::max(box.bottom, path[i].y1);
  }
  if (!(box.left < box.right) || !(box.top < box.bottom)) return std::nullopt;
  return box;
}

// Ignores how the shape is painted, and gives nothing unless the path is a single rectangle.
std::optional<Box> ShapePathBounds(const Shape& shape) { return RectanglePathBox(shape.path); }

std::optional<Box> FilledRegionBox(const Shape& shape) {
  if (const std::optional<Box> box = RectanglePathBox(shape.path)) return box;
  return EvenOddStrip(shape);
}

std::optional<RuleLine> RuleLineFromShape(const Shape& shape) {
  if (shape.analysis_excluded || shape.strokes || !shape.fills) return std::nullopt;
  // NaN would slip past the comparison with 0.999, hence the finite test.
  if (!std::isfinite(shape.fill_alpha) || shape.fill_alpha < 0.999 || shape.blend_mode != kBlendNormal) {
    return std::nullopt;
  }
  const std::optional<Box> box = FilledRegionBox(shape);
  if (!box) return std::nullopt;
  const double height = box->bottom - box->top;
  const double width = box->right - box->left;
  const double thickness = std::min(height, width);
  const double length = std::max(height, width);
  // A bar 2 thick must be at least 8 long, while one 0.5 thick still needs 4. This also rules out
  // squares, so the direction below is never a tie.
  if (thickness > 4.0 || length < 4.0 || length < 4.0 * thickness) return std::nullopt;
  RuleLine rule;
  rule.thickness = thickness;
  rule.horizontal = width > height;
  if (rule.horizontal) {
    // A bar from top 10 to bottom 12 gets position 11 and thickness 2.
    rule.position = (box->top + box->bottom) / 2.0;
    rule.start = box->left;
    rule.end = box->right;
  } else {
    rule.position = (box->left + box->right) / 2.0;
    rule.start = box->top;
    rule.end = box->bottom;
  }
  return rule;
}

}  // namespace nxpdf::layout
