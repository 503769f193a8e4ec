// CCITT fax and MMR decoding, and the conversions of decoded CCITT rows into
// image samples and stencil coverage.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"
#include "image/jbig2_bitmap.h"

namespace nxpdf::pdf {

// Decodes `rows` rows of `columns` pixels: K < 0 Group 4 (through
// DecodeMmrBitmap), K = 0 Group 3 one-dimensional, K > 0 Group 3 mixed.
// Pixels are 1 for black runs, 0 for white.
core::Result<Jbig2Bitmap> DecodeCcittFax(std::span<const std::uint8_t> data, std::uint32_t columns,
                                         std::uint32_t rows, std::int64_t k, bool end_of_line,
                                         bool encoded_byte_align, std::uint64_t limit);

// Decodes an MMR (T.6) bitmap; `consumed`, when given, receives the bytes
// used, a trailing end-of-block code included, rounded up to whole bytes.
core::Result<Jbig2Bitmap> DecodeMmrBitmap(std::span<const std::uint8_t> data, std::uint32_t width,
                                          std::uint32_t height, std::uint64_t limit,
                                          std::uint64_t* consumed = nullptr);

// Decoded samples of width × height bytes, each 0 or 1 in the 1-bit
// DeviceGray sense: a pixel of a black run gives 1 with BlackIs1 and 0
// without (BlackIs1 XOR pixel XOR 1).
core::Result<std::vector<std::uint8_t>> ConvertCcittSamples(std::span<const std::uint8_t> data,
                                                            std::uint32_t width, std::uint32_t height,
                                                            std::int64_t k, bool end_of_line,
                                                            bool encoded_byte_align, bool black_is_1,
                                                            std::uint64_t limit);

// An 8-bit coverage plane: sample s maps through the decode pair (d0, d1) to
// clamp(round((1 - (d0 + s (d1 - d0))) × 255), 0, 255).
core::Result<std::vector<std::uint8_t>> ConvertCcittStencilMask(std::span<const std::uint8_t> data,
                                                                std::uint32_t width, std::uint32_t height,
                                                                std::int64_t k, bool end_of_line,
                                                                bool encoded_byte_align, bool black_is_1,
                                                                double d0, double d1, std::uint64_t limit);

}  // namespace nxpdf::pdf
