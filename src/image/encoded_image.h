// An encoded picture on its way to the Word package, and the PNG encoder
// that produces most of them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "image/deferred_png.h"

namespace nxpdf::pdf {

inline constexpr std::uint8_t kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// The complete file of one picture: a PNG, a little-endian one-strip CCITT
// TIFF, or JPEG data passed through unchanged. The extension and media type
// always travel as one of the pairs ("png", "image/png"), ("tif",
// "image/tiff") or ("jpeg"/"jpg", "image/jpeg").
struct EncodedImage {
  std::vector<std::uint8_t> encoded_bytes;
  // Set instead of encoded_bytes for a PNG still to be made: copies of the
  // picture share it, and the first page to place the picture makes it.
  std::shared_ptr<const DeferredPng> deferred_png;
  // Optional 8-bit plane, one byte per pixel, rows from the top; empty unless
  // the producer was asked to keep it. Image masks keep their coverage here
  // (255 painted, 0 clear).
  std::vector<std::uint8_t> decoded_samples;
  std::string extension;
  std::string media_type;
};

// The picture's file: its bytes, or those of its deferred PNG, made now;
// fails only when that PNG cannot be made.
core::Result<std::span<const std::uint8_t>> PictureFile(const EncodedImage& image);

// What the picture holds in memory now.
std::uint64_t PictureHeldBytes(const EncodedImage& image);

// Internal result of choosing the smallest PNG colour type that holds the
// samples exactly.
struct PngColorReduction {
  std::uint8_t bit_depth = 8;
  std::uint8_t color_type = 0;    // 0 grey, 2 RGB, 3 palette, 6 RGBA
  std::uint64_t filter_unit = 0;  // bytes per complete pixel seen by the row filters
  std::uint64_t row_bytes = 0;    // packed row without its filter byte
  std::vector<std::uint8_t> packed_samples;  // empty: the input samples are used unchanged
  std::vector<std::uint8_t> palette;         // PLTE payload, RGB per entry
  std::vector<std::uint8_t> transparency;    // tRNS payload, trailing 255 entries trimmed
};

// Encodes interleaved 8-bit samples (1 grey, 3 RGB, 4 straight RGBA channels,
// rows from the top, no padding) as a complete PNG file of at most `limit`
// bytes.
core::Result<std::vector<std::uint8_t>> EncodePng(std::uint32_t width, std::uint32_t height,
                                                  std::uint32_t channels,
                                                  std::span<const std::uint8_t> samples,
                                                  std::uint64_t limit);

// Reduces to 1-bit grey or a palette where that is exact; never fails. The
// caller has checked that samples hold width × height × channels bytes.
PngColorReduction ReducePngColorType(std::uint32_t width, std::uint32_t height,
                                     std::uint32_t channels,
                                     std::span<const std::uint8_t> samples);

// Appends one chunk (length, type, data, CRC-32) unless the output would
// exceed `limit` bytes.
core::Result<void> AppendPngChunk(std::vector<std::uint8_t>& out, const char type[4],
                                  std::span<const std::uint8_t> data, std::uint64_t limit);

}  // namespace nxpdf::pdf
