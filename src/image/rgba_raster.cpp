/*
 * Sizes and fills RGBA bitmaps under a byte limit. AllocateRgbaBitmap builds on ResetRgbaBitmap,
 * which does the checks and the zeroing, and passes its error on.
 */
#include "image/rgba_raster.h"

#include <algorithm>

namespace nxpdf::pdf {

core::Result<void> ResetRgbaBitmap(RgbaBitmap& bitmap, std::uint32_t width, std::uint32_t height,
                                   std::uint64_t byte_limit) {
  if (width == 0 || height == 0) {
    return core::MakeErrorResult(core::InvalidArgument, "RGBA bitmap dimensions must be non-zero");
  }
  // Both factors fit in 32 bits, so the product cannot overflow 64 bits; the
  // pixel cap keeps the byte count (× 4) inside 64 bits too.
  const std::uint64_t count = std::uint64_t{width} * height;
  if (count > (std::uint64_t{1} << 62) - 1 || count * 4 > byte_limit) {
    return core::MakeErrorResult(core::LimitExceeded, "RGBA bitmap exceeds the configured byte limit");
  }
  // Fields change only after both checks, so a refused reset leaves the bitmap as it was. assign
  // overwrites old contents too, so a reused bitmap starts out transparent black.
  bitmap.width = width;
  bitmap.height = height;
  bitmap.pixels.assign(count * 4, 0);
  return core::MakeValueResult();
}

core::Result<RgbaBitmap> AllocateRgbaBitmap(std::uint32_t width, std::uint32_t height, std::uint64_t byte_limit,
                                            std::uint32_t fill) {
  RgbaBitmap bitmap;
  core::Result<void> reset = ResetRgbaBitmap(bitmap, width, height, byte_limit);
  if (!reset) return core::PropagateError<RgbaBitmap>(reset);
  // The reset has already zeroed the pixels, so a zero fill needs no second pass.
  if (fill != 0) {
    // The low byte of fill is red and the high byte alpha: 0xFF0000FF writes 255, 0, 0, 255,
    // opaque red.
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(fill), static_cast<std::uint8_t>(fill >> 8),
                                   static_cast<std::uint8_t>(fill >> 16), static_cast<std::uint8_t>(fill >> 24)};
    for (std::size_t i = 0; i < bitmap.pixels.size(); i += 4) std::copy_n(bytes, 4, bitmap.pixels.data() + i);
  }
  return core::MakeValueResult(std::move(bitmap));
}

RgbaBitmap CopyRgbaBitmap(const RgbaBitmap& bitmap) { return bitmap; }

}  // namespace nxpdf::pdf
