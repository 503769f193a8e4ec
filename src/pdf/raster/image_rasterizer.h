// Placed pictures (box, rotation, flips, source crop) painted into a
// transparent RGBA bitmap, and the samplers that read decoded pictures.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "image/memo_budget.h"
#include "image/rgba_raster.h"
#include "layout/page.h"
#include "pdf/raster/raster_grid.h"

namespace nxpdf::pdf {

// Paints `images` in paint order over the page rectangle at `scale` pixels per
// point. In shape mode each picture paints its coverage instead (its
// decoded_samples plane, or opaque), scaled by its shape opacity.
core::Result<PositionedBitmap> RasterizeImageGroup(std::span<const layout::Image> images, double x0, double y0,
                                                   double x1, double y1, double scale, std::uint64_t byte_limit,
                                                   bool shape_mode);

// Decoded pictures kept by their encoded bytes, so that a picture painted many
// times, or met again by each later group of a page, is decoded once. Pixels
// that would take the kept bytes past the budget are decoded for the one use.
class DecodedImageMemo {
 public:
  explicit DecodedImageMemo(std::uint64_t byte_budget) : budget_(byte_budget) {}

  // What painting a picture needs first, with RasterizeImageGroup's errors:
  // a usable placement and crop, the decoded picture, and a source-shape
  // plane (decoded_samples) that is empty or one byte per decoded pixel. The
  // checks of the record are made for each record, kept pixels or not.
  core::Result<std::shared_ptr<const RgbaBitmap>> Decode(const layout::Image& image, std::uint64_t byte_limit);

  // How many pictures were decoded, kept or not.
  std::uint64_t decodes() const { return decodes_; }

 private:
  struct Entry {
    std::string format;
    std::vector<std::uint8_t> encoded;
    std::shared_ptr<const RgbaBitmap> pixels;
  };
  std::unordered_multimap<std::size_t, Entry> entries_;
  MemoBudget budget_;
  std::uint64_t decodes_ = 0;
};

// What a group keeps of its decoded pictures when its caller keeps none.
inline constexpr std::uint64_t kGroupDecodedImageBytes = 33'554'432;

// The grid pixels a picture may paint: the bounding box of its rotated
// placement, in a grid of grid_width × grid_height pixels.
PixelBox ImagePixelBox(const layout::Image& image, double x0, double y0, double scale, std::uint32_t grid_width,
                       std::uint32_t grid_height);

// Paints one decoded picture into `bitmap`, which holds only the grid pixels
// of `window`; the pixels come out as RasterizeImageGroup would paint them.
void PaintImageWindow(const layout::Image& image, const RgbaBitmap& decoded, double x0, double y0, double scale,
                      bool shape_mode, const PixelBox& window, RgbaBitmap& bitmap);

// The pixel at unit coordinates (u, v) (clamped to the picture), nearest or
// bilinear with alpha-weighted colour; 0 for unusable input.
std::uint32_t SampleRgbaBitmap(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                               double u, double v, bool interpolate);

// The same on one byte per pixel; bilinear is the plain mix of the bytes.
std::uint8_t SampleAlphaPlane(std::span<const std::uint8_t> plane, std::uint32_t width, std::uint32_t height,
                              double u, double v, bool interpolate);

// The average over a footprint of sx × sy source pixels centred at (u, v):
// colour weighted by alpha (or, in shape mode, black with the plane's mean
// coverage). Alpha is averaged over the part of the footprint inside the
// picture, so a reduced opaque picture stays opaque up to its edges.
std::uint32_t SampleRgbaBitmapArea(const RgbaBitmap& decoded, std::span<const std::uint8_t> plane, bool shape_mode,
                                   double u, double v, double sx, double sy);

}  // namespace nxpdf::pdf
