/*
 * Builds the current path in the text state, maintains the clip and turns painted paths into page
 * shapes. The path functions append elements and track the current point; ShapeFromCurrentPath
 * then closes the path if asked, applies a pending clip, emits the shape and clears the path for
 * the next one. The clip is a rectangle that each new clip can only shrink, plus a list of the
 * outlines that a rectangle cannot express. Points are stored as given: the matrix is used here
 * only to scale line widths and dashes.
 */
#include "pdf/graphics/paths.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace nxpdf::pdf {
namespace {

// Coordinates an element does not use are zero, which lets PathPointBounds test all six for being
// finite whatever the kind.
PathElement Element(std::int32_t kind, Point a = {}, Point b = {}, Point c = {}) {
  return PathElement{kind, a.x, a.y, b.x, b.y, c.x, c.y};
}

}  // namespace

void MoveTo(TextState& state, Point point) {
  state.path.push_back(Element(layout::kMoveTo, point));
  state.current_point = point;
  state.subpath_start = point;
}

// A line with no current point has nowhere to start, so its end point opens a new subpath instead.
void LineTo(TextState& state, Point point) {
  if (!state.current_point) {
    MoveTo(state, point);
    return;
  }
  state.path.push_back(Element(layout::kLineTo, point));
  state.current_point = point;
}

// Unlike LineTo, this does not look for a current point, so the path must already have one.
void CurveTo(TextState& state, Point first, Point second, Point end) {
  state.path.push_back(Element(layout::kCurveTo, first, second, end));
  state.current_point = end;
}

// The start point stays set, so a line that follows without a MoveTo continues from the corner
// where the subpath began.
void ClosePath(TextState& state) {
  if (state.path.empty() || !state.subpath_start) return;
  state.path.push_back(Element(layout::kClosePath));
  state.current_point = state.subpath_start;
}

void ClearPath(TextState& state) {
  state.path.clear();
  state.current_point.reset();
  state.subpath_start.reset();
}

// Control points count as well. A curve stays within the hull of its points, so the box may be too
// large but not too small: from (0,0) by (0,10) and (10,10) to (10,0) it is 10 high, though the
// curve rises only to 7.5.
std::optional<Rectangle> PathPointBounds(const std::vector<PathElement>& elements) {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  auto add = [&](double x, double y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  };
  for (const PathElement& e : elements) {
    if (e.kind == layout::kMoveTo || e.kind == layout::kLineTo) {
      add(e.x1, e.y1);
    } else if (e.kind == layout::kCurveTo) {
      add(e.x1, e.y1);
      add(e.x2, e.y2);
      add(e.x3, e.y3);
    }
  }
  // NaN points never win a min/max, so test the points themselves too.
  for (const PathElement& e : elements) {
    if (!std::isfinite(e.x1) || !std::isfinite(e.y1) || !std::isfinite(e.x2) || !std::isfinite(e.y2) ||
        !std::isfinite(e.x3) || !std::isfinite(e.y3)) {
      return std::nullopt;
    }
  }
  // Without any point the limits keep their starting infinities, so an empty path has no bounds.
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return std::nullopt;
  return Rectangle{x0, y0, x1, y1};
}

bool IsAxisAlignedRectanglePath(const std::vector<PathElement>& elements, const Rectangle& box) {
  if (elements.empty() || elements.front().kind != layout::kMoveTo) return false;
  // Written as a negation so that NaN limits fail too, along with boxes of no width or height.
  if (!(box[0] < box[2] && box[1] < box[3])) return false;
  std::array<Point, 5> points{};
  std::size_t count = 0;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const PathElement& e = elements[i];
    // A closing element is accepted only in last place, and it may be missing, since filling
    // closes the outline anyway.
    if (i > 0 && e.kind == layout::kClosePath && i + 1 == elements.size()) break;
    if (i > 0 && e.kind != layout::kLineTo) return false;
    if (count == points.size()) return false;
    points[count++] = Point{e.x1, e.y1};
  }
  // The tolerance grows with the coordinates: 1e-7 for a box within 1 unit of the origin, about
  // 6e-5 for one that reaches 612.
  const double tolerance =
      1e-7 * std::max({1.0, std::fabs(box[0]), std::fabs(box[1]), std::fabs(box[2]), std::fabs(box[3])});
  auto near = [&](double a, double b) { return std::fabs(a - b) <= tolerance; };
  // A fifth point is allowed only as an explicit return to the first.
  if (count == 5) {
    if (!near(points[4].x, points[0].x) || !near(points[4].y, points[0].y)) return false;
    count = 4;
  }
  if (count != 4) return false;
  std::array<int, 4> hits{};
  for (std::size_t i = 0; i < 4; ++i) {
    const bool left = near(points[i].x, box[0]);
    const bool right = near(points[i].x, box[2]);
    const bool bottom = near(points[i].y, box[1]);
    const bool top = near(points[i].y, box[3]);
    if (!(left || right) || !(bottom || top)) return false;
    // The index adds 1 for right and 2 for top, so the right top corner is 3. Four points that use
    // one corner twice leave another at zero and fail the comparison below.
    ++hits[(left ? 0 : 1) + (bottom ? 0 : 2)];
  }
  return hits == std::array<int, 4>{1, 1, 1, 1};
}

// No rectangle means no limit yet. Clips that do not meet give an inverted rectangle, which stands
// for an empty clip: [0,0,10,10] with [20,0,30,10] becomes [20,0,10,10].
void IntersectClipRectangle(TextState& state, const Rectangle& rectangle) {
  if (!state.clip_rectangle) {
    state.clip_rectangle = rectangle;
    return;
  }
  Rectangle& clip = *state.clip_rectangle;
  clip[0] = std::max(clip[0], rectangle[0]);
  clip[1] = std::max(clip[1], rectangle[1]);
  clip[2] = std::min(clip[2], rectangle[2]);
  clip[3] = std::min(clip[3], rectangle[3]);
}

void ApplyPendingClip(TextState& state) {
  if (!state.clip_pending) return;
  state.clip_pending = false;
  if (const std::optional<Rectangle> bounds = PathPointBounds(state.path)) {
    IntersectClipRectangle(state, *bounds);
    if (!IsAxisAlignedRectanglePath(state.path, *bounds)) {
      // The rectangle alone would let through what lies between the outline and its box, so the
      // outline is kept too. It is copied because the caller may still paint the same path.
      state.clip_paths.push_back(ClipPath{state.path, state.clip_even_odd});
    }
  }
  state.clip_even_odd = false;
}

bool IsBoxVisibleInClip(const TextState& state, double x, double y, double width, double height) {
  if (!state.clip_rectangle) return true;
  const Rectangle& clip = *state.clip_rectangle;
  // An inverted clip hides everything. The overlap test alone would miss that: a box from 0 to 30
  // passes against limits 20 and 10, as 20 <= 30 and 0 <= 10.
  if (clip[2] < clip[0] || clip[3] < clip[1]) return false;
  // Touching edges count as visible, so a horizontal or vertical line with a box of no height or
  // width is not lost. Only the rectangle is tested, not the clip paths.
  return clip[0] <= x + width && x <= clip[2] && clip[1] <= y + height && y <= clip[3];
}

// Cuts a filled rectangle down to the clip and returns true; any other shape is left unchanged
// with false. Stroked shapes are excluded because cutting the path would draw an outline along the
// clip edge.
bool ClipShapeToClipRectangle(const TextState& state, layout::Shape& shape) {
  if (!state.clip_rectangle || !shape.fills || shape.strokes) return false;
  const Rectangle box{shape.left, shape.top, shape.left + shape.width, shape.top + shape.height};
  if (!IsAxisAlignedRectanglePath(shape.path, box)) return false;
  const Rectangle& clip = *state.clip_rectangle;
  const double x0 = std::max(box[0], clip[0]);
  const double y0 = std::max(box[1], clip[1]);
  const double x1 = std::min(box[2], clip[2]);
  const double y1 = std::min(box[3], clip[3]);
  shape.left = x0;
  shape.top = y0;
  shape.width = std::max(x1 - x0, 0.0);
  shape.height = std::max(y1 - y0, 0.0);
  // The path stays empty when nothing is left of the rectangle, which tells ShapeFromCurrentPath
  // to drop the shape.
  shape.path.clear();
  if (shape.width > 0.0 && shape.height > 0.0) {
    shape.path = {Element(layout::kMoveTo, {x0, y0}), Element(layout::kLineTo, {x1, y0}),
                  Element(layout::kLineTo, {x1, y1}), Element(layout::kLineTo, {x0, y1}),
                  Element(layout::kClosePath)};
  }
  return true;
}

void ShapeFromCurrentPath(TextState& state, layout::Page& page, bool fill, bool stroke, bool close, bool even_odd) {
  if (close) ClosePath(state);
  // This must run while the path is still in the state, and before the early return, so that a
  // path used only for clipping takes effect. The path lies within its own bounds, so its new clip
  // rectangle takes nothing more from its box.
  ApplyPendingClip(state);
  const std::optional<Rectangle> bounds = PathPointBounds(state.path);
  if (!IsMarkedContentVisible(state) || state.path.empty() || !(fill || stroke) || !bounds) {
    ClearPath(state);
    return;
  }
  layout::Shape shape;
  shape.path = std::move(state.path);
  shape.left = (*bounds)[0];
  shape.top = (*bounds)[1];
  shape.width = std::max((*bounds)[2] - (*bounds)[0], 0.0);
  shape.height = std::max((*bounds)[3] - (*bounds)[1], 0.0);
  shape.fills = fill;
  shape.strokes = stroke;
  shape.fill_rgb = state.fill_color;
  shape.stroke_rgb = state.stroke_color;
  const Matrix& m = state.ctm;
  // The square root of the determinant is one average scale for both directions. A matrix scaling
  // by 2 and 8 gives 4, so a line width of 1.5 becomes 6.
  const double scale = std::sqrt(std::fabs(m[0] * m[3] - m[1] * m[2]));
  shape.stroke_width = std::max(scale * state.line_width, 0.0);
  shape.dash = state.dash_array;
  for (double& length : shape.dash) length *= scale;
  shape.dash_phase = state.dash_phase * scale;
  shape.line_cap = state.line_cap;
  shape.line_join = state.line_join;
  shape.miter_limit = state.miter_limit;
  shape.fill_alpha = state.fill_alpha;
  shape.stroke_alpha = state.stroke_alpha;
  shape.fill_shape_alpha = state.alpha_is_shape ? state.fill_alpha : 1.0;
  shape.stroke_shape_alpha = state.alpha_is_shape ? state.stroke_alpha : 1.0;
  shape.blend_mode = state.blend_mode;
  shape.even_odd = even_odd;
  shape.paint_order = page.TakePaintOrder();
  if (IsBoxVisibleInClip(state, shape.left, shape.top, shape.width, shape.height)) {
    const bool clipped = ClipShapeToClipRectangle(state, shape);
    // A rectangle that merely touches the clip passes the visibility test but has no area after
    // the cut, so it is dropped here.
    if (!clipped || !shape.path.empty()) page.shapes.push_back(std::move(shape));
  }
  ClearPath(state);
}

// Returns 0 when the image lies wholly inside the clip, 1 when it was cropped and 2 when nothing
// of it remains. The image is modified only for 1.
int CropImageToClipRectangle(const Rectangle& clip, layout::Image& image) {
  const double x = image.left, y = image.top, w = image.width, h = image.height;
  const double ix0 = std::max(x, clip[0]);
  const double iy0 = std::max(y, clip[1]);
  const double ix1 = std::min(x + w, clip[2]);
  const double iy1 = std::min(y + h, clip[3]);
  // An image of no width or height also ends here, so the divisions by w and h below have positive
  // divisors.
  if (ix1 <= ix0 || iy1 <= iy0) return 2;
  constexpr double kSame = 1e-9;
  if (std::fabs(ix0 - x) <= kSame && std::fabs(iy0 - y) <= kSame && std::fabs(ix1 - (x + w)) <= kSame &&
      std::fabs(iy1 - (y + h)) <= kSame) {
    return 0;
  }
  // The share of the source still shown after earlier crops. New cuts are fractions of that share:
  // with crop_left 0.2, crop_right 0 and a width of 100, cutting 25 from the left gives 0.25 * 0.8
  // + 0.2 = 0.4.
  const double u = std::max(1.0 - image.crop_left - image.crop_right, 0.0);
  const double v = std::max(1.0 - image.crop_top - image.crop_bottom, 0.0);
  auto unit = [](double value) { return std::clamp(value, 0.0, 1.0); };
  const double left = unit((ix0 - x) / w * u + image.crop_left);
  const double right = unit((x + w - ix1) / w * u + image.crop_right);
  const double top = unit((iy0 - y) / h * v + image.crop_top);
  const double bottom = unit((y + h - iy1) / h * v + image.crop_bottom);
  image.crop_left = left;
  image.crop_right = right;
  image.crop_top = top;
  image.crop_bottom = bottom;
  // The box shrinks together with the crop, so the visible part keeps its place and scale on the
  // page.
  image.left = ix0;
  image.top = iy0;
  image.width = ix1 - ix0;
  image.height = iy1 - iy0;
  return 1;
}

}  // namespace nxpdf::pdf
