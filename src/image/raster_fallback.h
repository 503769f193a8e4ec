// Turning encoded pictures back into RGBA: the strict PNG reader and the
// raster fallback that picks a decoder by the picture's extension.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/result.h"
#include "image/rgba_bitmap.h"

namespace nxpdf::pdf {

// Decodes by extension, compared exactly: "png", "jpg"/"jpeg", "tif"/"tiff".
// The limit bounds the decoded RGBA bytes.
core::Result<RgbaBitmap> DecodeRasterFallback(std::string_view extension,
                                              std::span<const std::uint8_t> encoded,
                                              std::uint64_t limit);

// Reads non-interlaced PNG files of up to 8 bits per sample into straight
// RGBA. The limit bounds the decoded RGBA bytes, the inflated scanlines and
// the compressed data.
core::Result<RgbaBitmap> DecodePng(std::span<const std::uint8_t> file, std::uint64_t limit);

// The PNG Paeth predictor: the neighbour closest to left + up - upper_left,
// ties going to left, then up.
inline std::uint8_t PaethPredictor(std::uint8_t left, std::uint8_t up, std::uint8_t upper_left) {
  const int p = int{left} + int{up} - int{upper_left};
  const int pa = p > left ? p - left : left - p;
  const int pb = p > up ? p - up : up - p;
  const int pc = p > upper_left ? p - upper_left : upper_left - p;
  if (pa <= pb && pa <= pc) return left;
  if (pb <= pc) return up;
  return upper_left;
}

}  // namespace nxpdf::pdf
