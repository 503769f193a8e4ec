// Resolving the one-byte codes of simple PDF TrueType fonts to glyph ids,
// reporting only mappings that the program itself proves.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "base/result.h"
#include "fonts/sfnt_cmap.h"

namespace nxpdf::fonts {

struct SfntSimpleGlyphRequest {
  std::uint8_t code = 0;
  std::optional<std::uint32_t> unicode;
  std::optional<std::uint32_t> fallback_unicode;  // from the font's ToUnicode map
  std::optional<std::uint8_t> mac_code;           // the code in the Macintosh standard encoding
  std::string glyph_name;
  std::optional<VariationSequence> variation;
  std::optional<VariationSequence> fallback_variation;
};

// The order in which the Unicode (3,x)/(0,x), symbol (3,0) and Macintosh
// (1,0) strategies run.
enum class SfntSimpleCharmapPreference : int {
  UnicodeMacSymbol = 0,
  UnicodeSymbolMac = 1,
  SymbolMacUnicode = 2,
};

struct SfntSimpleGlyphMap {
  std::map<std::uint8_t, std::uint16_t> glyphs;
  bool has_unicode_subtable = false;
  bool has_symbol_subtable = false;
  bool has_mac_subtable = false;
  bool has_post_glyph_names = false;
  bool used_post = false;
  bool used_post_unicode = false;
  bool met_ambiguous_post_unicode = false;
};

core::Result<SfntSimpleGlyphMap> ResolveSfntSimpleGlyphs(std::span<const std::uint8_t> program,
                                                         std::span<const SfntSimpleGlyphRequest> requests,
                                                         SfntSimpleCharmapPreference preference);

}  // namespace nxpdf::fonts
