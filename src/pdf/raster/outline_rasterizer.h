// Anti-aliased rendering of one or two plain shapes (a fill and its outline
// stroke) through FreeType's grey-level rasterizer and stroker. Only plain
// paint is accepted: opaque colours, Normal blending, no dashes, closed
// contours and strokes at most 1 point wide.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "base/result.h"
#include "image/rgba_raster.h"
#include "layout/page.h"

namespace nxpdf::pdf {

inline constexpr std::uint8_t kOutlineOnCurve = 1;
inline constexpr std::uint8_t kOutlineCubic = 2;

// Contours in 26.6 fixed point, y growing upwards from the bottom row.
struct RasterOutline {
  std::vector<std::pair<std::int32_t, std::int32_t>> points;
  std::vector<std::uint8_t> tags;
  std::vector<std::int16_t> contour_ends;
  bool open = false;
};

// Appends the layout point (px, py) for a picture whose left edge is x0 and
// whose bottom edge is yb; false for a non-finite point, one too far from the
// picture, or a full outline.
bool AddRasterOutlinePoint(RasterOutline& outline, double px, double py, double x0, double yb, double scale,
                           std::uint8_t tag);

// Ends the open contour; false when none is open.
bool CloseRasterOutlineContour(RasterOutline& outline);

// Closed contours of `path`; false when a contour stays open, a point is
// refused, or no contour results.
bool BuildRasterOutline(std::span<const layout::PathElement> path, double x0, double yb, double scale,
                        RasterOutline& outline);

// The shapes over the page rectangle at `scale` (1 to 12) pixels per point,
// the picture bounded by 8192 pixels a side and budget / 8 pixels.
core::Result<PositionedBitmap> RasterizeOutline(std::span<const layout::Shape> shapes, double x0, double y0, double x1,
                                                double y1, double scale, std::uint64_t budget);

}  // namespace nxpdf::pdf
