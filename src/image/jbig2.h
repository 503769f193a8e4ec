// JBIG2 decoding of PDF images (embedded organisation with optional
// globals) into an encoded picture.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "image/encoded_image.h"

namespace nxpdf::pdf {

// `polarity` is false for the default Decode array and true for [1 0]: set
// pixels become black on the PNG path when it is false; a page made of one
// MMR generic region is passed through as a CCITT TIFF with `polarity` as
// its BlackIs1. The limit bounds every size the decoder works with and the
// encoded output. `keep_samples` keeps the 8-bit plane in the result.
core::Result<EncodedImage> DecodeJbig2Image(std::span<const std::uint8_t> globals,
                                            std::span<const std::uint8_t> page_data, std::uint32_t width,
                                            std::uint32_t height, bool polarity, std::uint64_t limit,
                                            bool keep_samples);

}  // namespace nxpdf::pdf
