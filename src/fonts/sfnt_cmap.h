// cmap tables: strict reading of encoding records and subtables (formats 0,
// 2, 4, 6, 8, 10, 12, 13 and 14) and generation of Unicode cmaps.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/result.h"

namespace nxpdf::fonts {

struct CmapEncodingRecord {
  std::uint16_t platform_id = 0;
  std::uint16_t encoding_id = 0;
  std::span<const std::uint8_t> subtable;  // from the subtable offset to the end of the cmap table
};

struct VariationSequence {
  std::uint32_t base = 0;
  std::uint32_t selector = 0;
  friend auto operator<=>(const VariationSequence&, const VariationSequence&) = default;
};

using UnicodeGlyphMap = std::map<std::uint32_t, std::uint16_t>;
using VariationGlyphMap = std::map<VariationSequence, std::uint16_t>;

struct CmapMappings {
  UnicodeGlyphMap unicode;
  VariationGlyphMap variations;
};

using CmapSubtable = std::span<const std::uint8_t>;
using GlyphLookup = core::Result<std::optional<std::uint16_t>>;

core::Result<std::vector<CmapEncodingRecord>> ParseCmapEncodingRecords(std::span<const std::uint8_t> cmap);

GlyphLookup LookupCmapGlyph(CmapSubtable subtable, std::uint32_t code);
GlyphLookup LookupBoundedCmapGlyph(std::uint16_t glyph_count, CmapSubtable subtable, std::uint32_t code);

std::optional<CmapSubtable> SelectCmapSubtable(const std::vector<CmapEncodingRecord>& records,
                                               std::span<const std::pair<std::uint16_t, std::uint16_t>> preferences);
std::optional<CmapSubtable> FindVariationSubtable(const std::vector<CmapEncodingRecord>& records);

GlyphLookup LookupVariationSequenceGlyph(CmapSubtable format14, VariationSequence sequence,
                                         std::optional<std::uint16_t> default_glyph);
GlyphLookup LookupBoundedVariationGlyph(std::optional<CmapSubtable> format14,
                                        std::optional<CmapSubtable> unicode_subtable, std::uint16_t glyph_count,
                                        VariationSequence sequence);

bool IsVariationSelector(std::uint32_t scalar);

// A complete cmap table: (0,5) format 14 when variation sequences exist,
// (3,1) format 4 for the BMP when it fits, and (3,10) format 12 always.
core::Result<std::vector<std::uint8_t>> BuildOpenTypeCmap(const CmapMappings& mappings, std::uint16_t glyph_count);

using CmapPairs = std::vector<std::pair<std::uint32_t, std::uint16_t>>;
std::optional<std::vector<std::uint8_t>> BuildCmapFormat4(const CmapPairs& pairs);
std::vector<std::uint8_t> BuildCmapFormat12(const CmapPairs& pairs);
std::vector<std::uint8_t> BuildCmapFormat14(const CmapMappings& mappings);
std::vector<std::uint8_t> BuildDefaultUvsTable(std::vector<std::uint32_t> bases);

}  // namespace nxpdf::fonts
