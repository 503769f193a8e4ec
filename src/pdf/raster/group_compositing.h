// Transparency groups of shapes and pictures: each element painted alone into
// a colour layer and a shape layer, then composited in paint order while the
// group shape (and group alpha) are kept per pixel, with isolation, knockout
// and the removal of the initial backdrop from a non-isolated result.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "image/rgba_raster.h"
#include "layout/page.h"
#include "pdf/raster/image_rasterizer.h"

namespace nxpdf::pdf {

// An isolated, non-knockout group: pixels are the group's colour and alpha,
// plane the group shape.
core::Result<PositionedBitmap> RasterizeMixedTransparencyGroup(std::span<const layout::Shape> shapes,
                                                               std::span<const layout::Image> images, double x0,
                                                               double y0, double x1, double y1, double scale,
                                                               std::uint64_t byte_limit);

// The same over elements the caller keeps elsewhere, decoding pictures
// through the caller's memo: a page that composes many groups over the same
// pictures decodes each of them once.
core::Result<PositionedBitmap> RasterizeMixedTransparencyGroup(std::span<const layout::Shape* const> shapes,
                                                               std::span<const layout::Image* const> images,
                                                               double x0, double y0, double x1, double y1,
                                                               double scale, std::uint64_t byte_limit,
                                                               DecodedImageMemo& memo);

// The pixels rendering such a group paints: its grid, and each element's
// layer over the grid pixels the element can touch. Lets a caller bound the
// work of many groups before it starts one. 0 for a rectangle without a grid.
std::uint64_t MixedGroupLayerPixels(std::span<const layout::Shape* const> shapes,
                                    std::span<const layout::Image* const> images, double x0, double y0, double x1,
                                    double y1, double scale);
std::uint64_t MixedGroupLayerPixels(std::span<const layout::Shape> shapes, std::span<const layout::Image> images,
                                    double x0, double y0, double x1, double y1, double scale);

// A group with explicit isolated and knockout flags. A non-isolated group
// needs `backdrop`, the content beneath it at the group's pixel size; it is
// only read. Pixels carry the group's own colour and alpha (the backdrop
// removed), plane the group shape.
core::Result<PositionedBitmap> RasterizeGroupOverBackdrop(std::span<const layout::Shape> shapes,
                                                          std::span<const layout::Image> images, double x0, double y0,
                                                          double x1, double y1, double scale, std::uint64_t byte_limit,
                                                          bool isolated, bool knockout, const RgbaBitmap* backdrop);

}  // namespace nxpdf::pdf
