// Whether an SFNT program's glyph outlines can be read, before it is passed
// on to a reader that would meet its damage.
#pragma once

#include <cstdint>
#include <span>

namespace nxpdf::fonts {

// True when FreeType opens the program and loads the outline of every one
// of its glyphs (unscaled, unhinted): a program whose glyph data is damaged
// or is not glyph data at all is false.
bool SfntGlyphOutlinesParse(std::span<const std::uint8_t> program);

}  // namespace nxpdf::fonts
