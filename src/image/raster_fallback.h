// Turning encoded pictures back into RGBA: the strict PNG reader and the
// raster fallback that picks a decoder by the picture's extension.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/result.h"
#include "image/png_filters.h"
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

}  // namespace nxpdf::pdf
