// The pixel grid shared by the group rasterizers: a page rectangle at a scale
// becomes ceil(extent × scale) pixels a side, and an element's page box
// becomes the columns or rows whose squares it touches.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "image/rgba_raster.h"

namespace nxpdf::pdf {

inline bool ValidRasterRectangle(double x0, double y0, double x1, double y1, double scale) {
  return std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1) &&
         std::isfinite(scale) && x0 < x1 && y0 < y1 && scale > 0.0;
}

struct RasterGrid {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Nothing when a side is not finite, not above 0 or above 4294967295.
inline std::optional<RasterGrid> MakeRasterGrid(double x0, double y0, double x1, double y1, double scale) {
  const double w = std::ceil((x1 - x0) * scale), h = std::ceil((y1 - y0) * scale);
  constexpr double kMax = 4294967295.0;
  if (!(w > 0.0 && w <= kMax && h > 0.0 && h <= kMax)) return std::nullopt;
  return RasterGrid{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

struct PixelSpan {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;  // excluded
};

// Columns (or rows) from floor((low - origin) × scale) up to
// ceil((high - origin) × scale), clamped to [0, count].
inline PixelSpan PixelRange(double low, double high, double origin, double scale, std::uint32_t count) {
  const auto clamp_index = [count](double v) {
    if (!(v > 0.0)) return std::uint32_t{0};
    return v >= static_cast<double>(count) ? count : static_cast<std::uint32_t>(v);
  };
  const std::uint32_t begin = clamp_index(std::floor((low - origin) * scale));
  const std::uint32_t end = clamp_index(std::ceil((high - origin) * scale));
  return {begin, std::max(begin, end)};
}

// A rectangle of grid pixels: the columns and rows an element can touch.
// Group layers are made at this size rather than the group's, since a
// layer is transparent everywhere else.
struct PixelBox {
  PixelSpan cols;
  PixelSpan rows;
  std::uint32_t width() const { return cols.end - cols.begin; }
  std::uint32_t height() const { return rows.end - rows.begin; }
  bool empty() const { return cols.begin >= cols.end || rows.begin >= rows.end; }
};

inline PixelBox WholeGrid(std::uint32_t width, std::uint32_t height) { return {{0, width}, {0, height}}; }

// The part of `box` that lies in `window`.
inline PixelBox Intersect(const PixelBox& box, const PixelBox& window) {
  const auto meet = [](PixelSpan a, PixelSpan b) {
    const std::uint32_t begin = std::max(a.begin, b.begin);
    return PixelSpan{begin, std::max(begin, std::min(a.end, b.end))};
  };
  return {meet(box.cols, window.cols), meet(box.rows, window.rows)};
}

// Pointers to `items`, in their order.
template <typename Element>
std::vector<const Element*> PointersTo(std::span<const Element> items) {
  std::vector<const Element*> pointers;
  pointers.reserve(items.size());
  for (const Element& item : items) pointers.push_back(&item);
  return pointers;
}

// Pointers to `items` by ascending paint order; equal orders keep their
// input order. Sorting pointers leaves the caller's elements untouched.
template <typename Element>
std::vector<const Element*> InPaintOrder(std::span<const Element> items) {
  std::vector<const Element*> order = PointersTo(items);
  std::stable_sort(order.begin(), order.end(),
                   [](const Element* a, const Element* b) { return a->paint_order < b->paint_order; });
  return order;
}

inline PositionedBitmap ToPositioned(RgbaBitmap&& bitmap, double x0, double y0, double x1, double y1) {
  PositionedBitmap out;
  out.width = bitmap.width;
  out.height = bitmap.height;
  out.pixels = std::move(bitmap.pixels);
  out.x = x0;
  out.y = y0;
  out.placement_width = x1 - x0;
  out.placement_height = y1 - y0;
  return out;
}

}  // namespace nxpdf::pdf
