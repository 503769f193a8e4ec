// Glyph names of the post table.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace nxpdf::fonts {

// Glyph name → glyph id; of several glyphs with one name the lowest id stays.
using PostGlyphNameMap = std::map<std::string, std::uint16_t, std::less<>>;

// The 258 names of the standard Macintosh glyph order, or an empty view
// outside 0..257.
std::string_view StandardMacGlyphName(std::size_t index);

// For a program accepted by ParseSfntTableDirectory and its maxp glyph count.
core::Result<PostGlyphNameMap> ReadPostGlyphNames(std::span<const std::uint8_t> program, std::uint16_t glyph_count);

}  // namespace nxpdf::fonts
