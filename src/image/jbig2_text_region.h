// JBIG2 text regions, arithmetic and Huffman coded: symbol instances placed
// strip by strip into a region bitmap, each optionally refined.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/result.h"
#include "image/jbig2_bitmap.h"
#include "image/jbig2_symbols.h"

namespace nxpdf::pdf {

// A decoded region and where it goes on the page.
struct Jbig2DecodedRegion {
  Jbig2Bitmap bitmap;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint8_t combination_operator = 0;
};

// The reference corners of the text region flags.
enum Jbig2RefCorner : std::uint8_t {
  kJbig2BottomLeft = 0,
  kJbig2TopLeft = 1,
  kJbig2BottomRight = 2,
  kJbig2TopRight = 3,
};

core::Result<Jbig2DecodedRegion> DecodeJbig2TextRegion(std::span<const std::uint8_t> data, Jbig2SymbolList symbols,
                                                       std::uint64_t budget);

core::Result<Jbig2DecodedRegion> DecodeJbig2HuffmanTextRegion(std::span<const std::uint8_t> data,
                                                              Jbig2SymbolList symbols, std::uint64_t budget,
                                                              Jbig2CustomTables custom_tables);

core::Result<std::int64_t> RequireJbig2TextRegionValue(const core::Result<std::optional<std::int64_t>>& decoded,
                                                       std::string_view quantity);

// Adds `delta` to `coordinate`, or fails naming the coordinate and leaves it
// unchanged.
core::Result<void> AddJbig2TextCoordinate(std::int64_t& coordinate, std::int64_t delta, std::string_view name);

// Places one instance at (CURS, T) for the given corner and orientation and
// moves CURS past it.
core::Result<void> PlaceJbig2TextSymbol(Jbig2Bitmap& region, const Jbig2Bitmap& instance, std::int64_t& cur_s,
                                        std::int64_t t, bool transposed, std::uint8_t ref_corner,
                                        std::uint8_t combination_operator);

core::Result<Jbig2RefinedGeometry> RefineJbig2TextInstanceGeometry(const Jbig2Bitmap& symbol, std::int64_t rdw,
                                                                   std::int64_t rdh, std::int64_t rdx,
                                                                   std::int64_t rdy);

core::Result<Jbig2TableChoice> SelectJbig2TextRegionTable(Jbig2CustomTables custom_tables, std::size_t& next_custom,
                                                          unsigned selector, int base);

core::Result<std::int64_t> DecodeJbig2TextRegionHuffmanValue(Jbig2BitReader& reader, const Jbig2TableChoice& table,
                                                             std::string_view quantity);

}  // namespace nxpdf::pdf
