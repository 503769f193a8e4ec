// Small builders and views shared by the rasterizer tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "image/rgba_raster.h"
#include "layout/page.h"

namespace nxpdf::pdf::raster_test {

using Point = std::pair<double, double>;

// moveto the first point, lineto the others, closepath when `close`.
inline std::vector<layout::PathElement> Polygon(std::initializer_list<Point> points, bool close = true) {
  std::vector<layout::PathElement> path;
  for (const auto& [x, y] : points) {
    layout::PathElement e;
    // An empty path marks the first point, so exactly one moveto opens the outline, however many
    // points follow.
    e.kind = path.empty() ? layout::kMoveTo : layout::kLineTo;
    e.x1 = x;
    e.y1 = y;
    path.push_back(e);
  }
  if (close) path.push_back(layout::PathElement{layout::kClosePath});
  return path;
}

// With x0 < x1 and y0 < y1 the corners run in the same direction for every rectangle, so two
// joined in one path wind 2 where they overlap: filled under nonzero, a hole under even-odd.
inline std::vector<layout::PathElement> Rectangle(double x0, double y0, double x1, double y1) {
  return Polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

inline layout::Shape Filled(std::vector<layout::PathElement> path, layout::Rgb rgb) {
  layout::Shape shape;
  shape.path = std::move(path);
  // The rasterizer visits only the stored box, so this must follow the path assignment; a later
  // path change needs a new box.
  layout::ComputeShapeBox(shape);
  shape.fills = true;
  shape.fill_rgb = rgb;
  return shape;
}

inline layout::Shape Stroked(std::vector<layout::PathElement> path, layout::Rgb rgb, double width) {
  layout::Shape shape;
  shape.path = std::move(path);
  // The width is not set yet, so the box cannot allow for it; the rasterizer widens it by half the
  // stroke.
  layout::ComputeShapeBox(shape);
  shape.strokes = true;
  shape.stroke_rgb = rgb;
  shape.stroke_width = width;
  return shape;
}

// One character per pixel, one string per row: '#' opaque, '+' partly
// transparent, '.' transparent.
inline std::vector<std::string> AlphaMap(const std::vector<std::uint8_t>& pixels, std::uint32_t width,
                                         std::uint32_t height) {
  std::vector<std::string> rows;
  for (std::uint32_t j = 0; j < height; ++j) {
    std::string row;
    for (std::uint32_t i = 0; i < width; ++i) {
      // Rows are contiguous with four bytes per pixel, alpha last: at width 8, pixel (2, 2) has
      // its alpha at (2 * 8 + 2) * 4 + 3 = 75.
      const std::uint8_t a = pixels[(std::size_t{j} * width + i) * 4 + 3];
      row += a == 255 ? '#' : a == 0 ? '.' : '+';
    }
    rows.push_back(row);
  }
  return rows;
}

inline std::vector<std::string> AlphaMap(const PositionedBitmap& b) { return AlphaMap(b.pixels, b.width, b.height); }

// Column i comes before row j, neither is range-checked, and the bytes are copied, so a temporary
// bitmap may be passed.
inline std::vector<std::uint8_t> PixelAt(const PositionedBitmap& b, std::uint32_t i, std::uint32_t j) {
  const auto at = b.pixels.begin() + (std::size_t{j} * b.width + i) * 4;
  return {at, at + 4};
}

}  // namespace nxpdf::pdf::raster_test
