// Converting an embedded Type 1 program into a bare CFF program with Type 2
// CharStrings, and the CFF byte writers that go with it.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "fonts/sfnt_table.h"
#include "fonts/type1_charstring.h"
#include "fonts/type1_font.h"

namespace nxpdf::fonts {

// Bounds the object data of one INDEX as well as the whole font, which keeps offsets within 32
// bits.
inline constexpr std::size_t kMaxCffProgramSize = 67108864;

// The vectors share one index, the glyph's number in cff, and glyph_index_by_name is the inverse
// of glyph_names; change them together.
struct Type1FontProgram {
  std::vector<std::uint8_t> cff;
  std::vector<std::string> glyph_names;  // index 0 is ".notdef"
  std::map<std::string, std::uint16_t> glyph_index_by_name;
  // Rounded and held to 0..65535, so 499.6 becomes 500 and -20 becomes 0; a glyph that sets no
  // width also has 0.
  std::vector<std::uint16_t> advance_widths;
  Type1FontInfo font_info;
};

core::Result<Type1FontProgram> ConvertType1ToCff(std::span<const std::uint8_t> program);

core::Result<std::vector<std::uint8_t>> EncodeType2CharString(const Type1GlyphOutline& outline);
core::Result<void> AppendType2Number(std::vector<std::uint8_t>& bytes, double value);

// Entry i of charstrings belongs to entry i of glyph_names, and entry 0 has to be .notdef.
core::Result<std::vector<std::uint8_t>> WriteCffFont(const Type1FontInfo& info,
                                                     const std::vector<std::string>& glyph_names,
                                                     const std::map<std::string, std::uint16_t>& glyph_index_by_name,
                                                     const std::vector<std::vector<std::uint8_t>>& charstrings,
                                                     const std::map<std::uint8_t, std::string>& builtin_encoding);

core::Result<std::vector<std::uint8_t>> BuildCffIndex(const std::vector<std::vector<std::uint8_t>>& objects);
// size runs from 1 to 4; higher bytes of value are dropped.
void AppendCffOffset(std::vector<std::uint8_t>& bytes, std::uint32_t value, std::uint32_t size);
void AppendCffDictLongInteger(std::vector<std::uint8_t>& bytes, std::int32_t value);
std::string SanitizeCffFontName(std::string_view name);

}  // namespace nxpdf::fonts
