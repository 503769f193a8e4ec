// Bitmaps that rasterizers hand each other: allocation under a byte budget,
// deep copies, and the positioned picture every group rasterizer returns.
#pragma once

#include <cstdint>
#include <vector>

#include "base/result.h"
#include "image/rgba_bitmap.h"

namespace nxpdf::pdf {

// A picture placed on the page. Moved rather than copied: a group raster can
// be the size of a page at 2 pixels per point.
struct PositionedBitmap {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // RGBA, as in RgbaBitmap
  // Empty, or one coverage byte per pixel: the group shape where the
  // producer defines one.
  std::vector<std::uint8_t> plane;
  double x = 0.0;  // page-space left edge, points
  double y = 0.0;  // page-space top edge, points (y grows downwards)
  double placement_width = 0.0;
  double placement_height = 0.0;
};

// A width × height bitmap whose every pixel holds the four little-endian
// bytes of `fill` (0 transparent black, 0xFFFFFFFF opaque white). Fails with
// InvalidArgument for a zero side and LimitExceeded when the pixel count
// passes 2^62 - 1 or the byte count passes `byte_limit` (equal is allowed).
core::Result<RgbaBitmap> AllocateRgbaBitmap(std::uint32_t width, std::uint32_t height, std::uint64_t byte_limit,
                                            std::uint32_t fill);

// Makes `bitmap` a transparent width × height bitmap, with
// AllocateRgbaBitmap's checks and errors, in the storage it already holds
// where that is large enough: a caller painting many layers in turn then
// touches fresh memory once. A failure leaves the bitmap as it was.
core::Result<void> ResetRgbaBitmap(RgbaBitmap& bitmap, std::uint32_t width, std::uint32_t height,
                                   std::uint64_t byte_limit);

RgbaBitmap CopyRgbaBitmap(const RgbaBitmap& bitmap);

}  // namespace nxpdf::pdf
