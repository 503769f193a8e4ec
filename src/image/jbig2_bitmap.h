// The bilevel bitmap under all JBIG2 and CCITT decoding: one byte per pixel,
// no packing, no row padding.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace nxpdf::pdf {

// A plain value, movable and copyable. Pixel (x, y) is byte y × width + x;
// 0 is a clear (white, background) pixel and any other value a set (black,
// foreground) one; the decoders only ever store 0 or 1. A moved-from bitmap
// has an empty pixel vector.
struct Jbig2Bitmap {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;

  Jbig2Bitmap() = default;
  Jbig2Bitmap(const Jbig2Bitmap&) = default;
  Jbig2Bitmap& operator=(const Jbig2Bitmap&) = default;
  Jbig2Bitmap(Jbig2Bitmap&& other) noexcept
      : width(other.width), height(other.height), pixels(std::move(other.pixels)) {
    other.pixels.clear();
  }
  Jbig2Bitmap& operator=(Jbig2Bitmap&& other) noexcept {
    if (this != &other) {
      width = other.width;
      height = other.height;
      pixels = std::move(other.pixels);
      other.pixels.clear();
    }
    return *this;
  }
};

}  // namespace nxpdf::pdf
