// JBIG2 text regions, arithmetic and Huffman coded, and the decoded-region
// record that halftone regions return too.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "image/jbig2_bitmap.h"
#include "image/jbig2_huffman.h"

namespace nxpdf::pdf {

// A region bitmap with the location and external combination operator of
// its region segment information.
struct Jbig2DecodedRegion {
  Jbig2Bitmap bitmap;
  std::uint32_t x = 0;  // read as signed by the page composition
  std::uint32_t y = 0;
  std::uint8_t combination_operator = 0;
};

core::Result<Jbig2DecodedRegion> DecodeJbig2TextRegion(std::span<const std::uint8_t> data,
                                                       std::span<const Jbig2Bitmap> symbols, std::uint64_t budget);

// `tables` are the referred-to custom tables in the order of referral.
core::Result<Jbig2DecodedRegion> DecodeJbig2HuffmanTextRegion(std::span<const std::uint8_t> data,
                                                              std::span<const Jbig2Bitmap> symbols,
                                                              std::uint64_t budget,
                                                              std::span<const Jbig2HuffmanTable* const> tables);

}  // namespace nxpdf::pdf
