// JBIG2 text regions, arithmetic and Huffman coded, and the decoded-region
// record that halftone regions return too.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "image/jbig2_bitmap.h"
#include "image/jbig2_symbols.h"

namespace nxpdf::pdf {

// A region bitmap with the location and external combination operator of
// its region segment information.
struct Jbig2DecodedRegion {
  Jbig2Bitmap bitmap;
  std::uint32_t x = 0;  // read as signed by the page composition
  std::uint32_t y = 0;
  std::uint8_t combination_operator = 0;
};

core::Result<Jbig2DecodedRegion> DecodeJbig2TextRegion(std::span<const std::uint8_t> data, Jbig2SymbolList symbols,
                                                       std::uint64_t budget);

core::Result<Jbig2DecodedRegion> DecodeJbig2HuffmanTextRegion(std::span<const std::uint8_t> data,
                                                              Jbig2SymbolList symbols, std::uint64_t budget,
                                                              Jbig2CustomTables custom_tables);

}  // namespace nxpdf::pdf
