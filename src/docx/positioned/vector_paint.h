// Paint with a blend mode Word cannot draw becomes a PNG picture: the
// blended shape or picture composed with the paint beneath it, never with
// text.
#pragma once

#include <cstdint>

#include "layout/box.h"
#include "layout/page.h"

namespace nxpdf::docx {

// Limits of one composition and of the whole document.
inline constexpr std::uint64_t kMaxBlendRasterBytes = 8'388'608;
inline constexpr std::size_t kMaxBlendGroupElements = 256;
inline constexpr std::uint64_t kMaxBlendPngBytes = 67'108'864;
inline constexpr std::uint64_t kMaxBlendEncodingBytes = 33'554'432;
inline constexpr std::uint64_t kMaxBlendRendererBytes = 33'554'432;
inline constexpr double kBlendPixelsPerPoint = 2.0;
// The pixels the compositions of one page may paint, each group's grid and
// each element over its own box in it: room for 32 layers of the largest
// raster. Each composition paints again what earlier ones made beneath it,
// so without this a page of n stacked blend operations costs n² layers.
inline constexpr std::uint64_t kMaxBlendLayerPixels = 67'108'864;

// One blended shape or picture of a page.
struct PaintOperation {
  bool isShape = false;
  std::uint64_t index = 0;  // into the page's shapes or images
  std::uint64_t paintOrder = 0;
};

// Whether text, a table or an attachment painted at or before `paint_order`
// (or unordered) lies strictly inside the box's area; blank runs do not
// count.
bool HasTextUnderBox(const layout::Page& page, const layout::Box& box, std::uint64_t paint_order);

// The opaque white sheet a composition starts from.
layout::Shape MakeWhiteBackdropShape(double x0, double y0, double x1, double y1);

}  // namespace nxpdf::docx
