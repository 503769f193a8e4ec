// What every raster fallback shares: the page area it covers, its pixel
// grid, the finishing steps (clip paths, soft mask, PNG) and the picture it
// returns. Internal to the rasterizer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "image/rgba_bitmap.h"
#include "image/rgba_raster.h"
#include "layout/page.h"
#include "pdf/graphics/text_state.h"
#include "pdf/raster/raster_fallbacks.h"
#include "records/resources.h"

namespace nxpdf::pdf {

// Every fallback renders at this many pixels per point; no option changes it.
inline constexpr double kFallbackScale = 2.0;

// The arguments of the interpreter that every fallback receives.
struct FallbackCall {
  const ContentResources& resources;
  const TextState& state;
  double page_height;
  layout::Page& page;
  std::size_t depth;
  std::uint64_t byte_limit;
};

// The interpreter passes 0 for "no decoded-stream limit"; the bitmap and
// encoder limits take it as a budget of 0 bytes, so it becomes the largest
// value here.
constexpr std::uint64_t ByteLimitOrNone(std::uint64_t limit) {
  return limit == 0 ? std::numeric_limits<std::uint64_t>::max() : limit;
}

struct RasterPixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The half width a stroke adds around a shape's bounds. A hairline still
// paints half a point (one pixel), so its box is widened by at least that
// much; otherwise a zero-width rule on a pixel edge gets an empty box.
double StrokeOutset(const layout::Shape& shape);

// The shape's bounds widened by StrokeOutset.
Rectangle PaintedShapeBounds(const layout::Shape& shape);

// Intersects with the state's clip rectangle and clamps to the page; absent
// when nothing of the box remains.
std::optional<Rectangle> ClampRasterBox(Rectangle box, const TextState& state, double page_width,
                                        double page_height);

// ceil(extent × 2) columns and rows; absent when either is 0 or does not fit
// 32 bits.
std::optional<RasterPixels> RasterPixelsFor(const Rectangle& box);

// The bounds of a quadrilateral or any list of points.
Rectangle PointBounds(std::span<const Point> points);

// Applies a rendered soft mask (or clip coverage) to a bitmap.
core::Result<void> ApplyMaskBitmap(RgbaBitmap& target, const RgbaBitmap& mask, const SoftMaskResource* soft_mask);
core::Result<void> ApplyMaskPlane(std::vector<std::uint8_t>& plane, std::uint32_t width, std::uint32_t height,
                                  const RgbaBitmap& mask, const SoftMaskResource* soft_mask);

// Keeps only the painted area of `shape` in `bitmap` (with its fill or
// stroke opacity) and its coverage in the shape plane.
core::Result<void> ApplyShapeCoverage(RgbaBitmap& bitmap, std::vector<std::uint8_t>& plane, const layout::Shape& shape,
                                      const Rectangle& box, std::uint64_t byte_limit);

// A copy of the shape whose opacities are its shape opacities, blend mode
// Normal: its rendering's alpha is the shape's coverage.
layout::Shape CoverageShape(const layout::Shape& shape);

// The shapes and pictures collected from nested content rendered as an
// isolated group over the box at the fallback scale: pixels and group shape.
core::Result<PositionedBitmap> RasterizeCollectedGroup(std::span<const layout::Shape> shapes,
                                                       std::span<const layout::Image> images, const Rectangle& box,
                                                       std::uint64_t byte_limit);

// Renders shapes or a mixed group over the box at the fallback scale, as a
// plain bitmap; `plane` (when given) receives the group shape.
core::Result<RgbaBitmap> RenderShapes(std::span<const layout::Shape> shapes, const Rectangle& box,
                                      std::uint64_t byte_limit);
core::Result<RgbaBitmap> RenderMixedGroup(std::span<const layout::Shape> shapes, std::span<const layout::Image> images,
                                          const Rectangle& box, std::uint64_t byte_limit,
                                          std::vector<std::uint8_t>* plane);

// Interprets nested content (a soft-mask group, a tiling cell) through the
// interpreter reachable from the state's page record.
core::Result<void> InterpretNestedContent(std::span<const std::uint8_t> content, double page_height,
                                          const ContentResources& resources, TextState& state, layout::Page& page,
                                          std::size_t depth, std::uint64_t byte_limit);

// An empty page with the real page's size and rotation that captures nested
// content.
layout::Page MakeCapturePage(const layout::Page& page);

// The placing step of a pattern fallback: the fill or the stroke part of
// the shape rendered by `rasterize`, added to the page (a stroke over a
// filled shape takes a new paint order, above the fill's picture); on
// failure a warning "Unable to rasterize PDF <kind> pattern: ..." and false.
template <typename Rasterize>
bool PlacePatternPart(const layout::Shape& shape, bool fill, bool stroke, layout::Page& page, std::string_view kind,
                      Rasterize&& rasterize) {
  layout::Shape part = shape;
  part.fills = fill;
  part.strokes = stroke;
  core::Result<layout::Image> picture = rasterize(part);
  if (!picture) {
    page.warnings.push_back("Unable to rasterize PDF " + std::string(kind) + " pattern: " + picture.message() +
                            "; preserving the solid path as a fallback");
    return false;
  }
  if (stroke && shape.fills) picture->paint_order = page.TakePaintOrder();
  page.images.push_back(std::move(*picture));
  return true;
}

// Moves a rendered bitmap's pixels into a plain bitmap.
RgbaBitmap TakeRgba(PositionedBitmap&& positioned);

// The finishing sequence: the state's clip paths on the bitmap and the
// plane, the soft mask (`mask`, may be null), PNG encoding, and the picture
// covering the box with the state's blend mode and alternative text.
core::Result<layout::Image> FinishFallback(RgbaBitmap bitmap, std::vector<std::uint8_t> plane, const Rectangle& box,
                                           const FallbackCall& call, const SoftMaskResource* mask);

}  // namespace nxpdf::pdf
