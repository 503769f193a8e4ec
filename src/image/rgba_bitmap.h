// The in-memory RGBA picture shared by the rasterizer, soft masks, the raster
// fallbacks and the PNG and TIFF readers.
#pragma once

#include <cstdint>
#include <vector>

namespace nxpdf::pdf {

// A plain value: copies are deep. Colour is straight (not premultiplied); the
// pixels are R, G, B, A per pixel, rows from the top, exactly
// width × height × 4 bytes. Where one pixel travels as a 32-bit value it is
// the little-endian reading of its four bytes (R in the low byte).
struct RgbaBitmap {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// True when the pixel vector holds exactly width × height × 4 bytes and the
// pixel count stays within 2^62 - 1, the bound every consumer relies on.
inline bool IsValidRgbaBitmap(const RgbaBitmap& bitmap) {
  const std::uint64_t count = std::uint64_t{bitmap.width} * bitmap.height;
  return count <= (std::uint64_t{1} << 62) - 1 && bitmap.pixels.size() == count * 4;
}

}  // namespace nxpdf::pdf
