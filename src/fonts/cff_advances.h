// The advance widths a bare CFF program gives its own glyphs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace nxpdf::fonts {

// One advance per glyph in thousandths of an em, rounded and clamped to
// 0..65535; `fallback` for a glyph that does not load. Empty when the
// program does not open or does not hold exactly glyph_count glyphs.
std::vector<std::uint16_t> ReadCffGlyphAdvances(std::span<const std::uint8_t> cff, std::uint64_t glyph_count,
                                                std::uint16_t fallback);

}  // namespace nxpdf::fonts
