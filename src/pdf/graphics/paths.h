// The current path and the clip of the interpreter state: path building in
// layout space, clip rectangles and clip paths, the shape a painted path
// becomes, and the clip tests and crops that painting and image placement
// apply.
#pragma once

#include <optional>
#include <vector>

#include "layout/page.h"
#include "pdf/graphics/text_state.h"

namespace nxpdf::pdf {

void MoveTo(TextState& state, Point point);
// Without a current point it acts as MoveTo.
void LineTo(TextState& state, Point point);
// Appends a curve; the caller makes sure a current point exists.
void CurveTo(TextState& state, Point first, Point second, Point end);
void ClosePath(TextState& state);
void ClearPath(TextState& state);

// Bounds of the points of move, line and curve elements; absent when not
// finite (an empty path included).
std::optional<Rectangle> PathPointBounds(const std::vector<PathElement>& elements);
bool IsAxisAlignedRectanglePath(const std::vector<PathElement>& elements, const Rectangle& box);
// W/W*: narrows the clip rectangle to the path's bounds and keeps a path
// that is not such a rectangle as a clip path.
void ApplyPendingClip(TextState& state);
void IntersectClipRectangle(TextState& state, const Rectangle& rectangle);
// True without a clip rectangle; touching counts as visible.
bool IsBoxVisibleInClip(const TextState& state, double x, double y, double width, double height);
// Paints the current path as a shape on the page (when visible) and empties
// it in every case.
void ShapeFromCurrentPath(TextState& state, layout::Page& page, bool fill, bool stroke, bool close, bool even_odd);
// Cuts a filled, unstroked axis-aligned rectangle to the clip rectangle;
// true when it applied.
bool ClipShapeToClipRectangle(const TextState& state, layout::Shape& shape);
// 0 unchanged, 1 cropped, 2 invisible.
int CropImageToClipRectangle(const Rectangle& clip, layout::Image& image);

}  // namespace nxpdf::pdf
