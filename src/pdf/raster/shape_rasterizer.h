// The engine's scan converter: filled and stroked vector shapes painted into
// a transparent RGBA bitmap with one sample at each pixel centre (no
// anti-aliasing), nonzero or even-odd fills, and strokes measured as the
// distance from the flattened path, with PDF dash patterns.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"
#include "image/rgba_raster.h"
#include "layout/page.h"
#include "pdf/raster/raster_grid.h"

namespace nxpdf::pdf {

// One straight piece of a flattened path, in page space.
struct RasterSegment {
  double x0 = 0.0, y0 = 0.0;
  double x1 = 0.0, y1 = 0.0;
  double start_length = 0.0;  // arc length of the subpath up to (x0, y0)
};

// Lines as they are, curves cut into 24 pieces evenly in t; a closepath adds
// the segment back to the subpath start when the current point differs.
std::vector<RasterSegment> FlattenPathForRaster(std::span<const layout::PathElement> path);

// Whether the stroke of `segments` covers (x, y): within the half width of a
// segment at a position along the path that falls in a dash.
bool StrokeCoversPoint(std::span<const RasterSegment> segments, double x, double y, double half_width_squared,
                       std::span<const double> dash, double dash_phase);

// Every number the scan converter reads is usable.
bool IsRasterizableShape(const layout::Shape& shape);

inline constexpr const char* kUnsupportedPathStyle =
    "Transparency-group rasterization does not support this path style";

// What RasterizeTransparencyGroup requires of every shape: usable numbers,
// fill or stroke, and a path.
bool IsPaintableShape(const layout::Shape& shape);

// The grid pixels a shape may paint (its bounding box, widened by half the
// stroke's effective width) in a grid of grid_width × grid_height pixels.
PixelBox ShapePixelBox(const layout::Shape& shape, double x0, double y0, double scale, std::uint32_t grid_width,
                       std::uint32_t grid_height);

// Paints one shape into `bitmap`, which holds only the grid pixels of
// `window` (a box whose ends do not pass the grid's); the pixels come out as
// RasterizeTransparencyGroup would paint them there.
void PaintShapeWindow(const layout::Shape& shape, double x0, double y0, double scale, const PixelBox& window,
                      RgbaBitmap& bitmap);

// Paints `shapes` in paint order into a transparent bitmap covering the page
// rectangle (x0, y0)-(x1, y1) at `scale` pixels per point.
core::Result<PositionedBitmap> RasterizeTransparencyGroup(std::span<const layout::Shape> shapes, double x0, double y0,
                                                          double x1, double y1, double scale,
                                                          std::uint64_t byte_limit);

}  // namespace nxpdf::pdf
