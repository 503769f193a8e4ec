// TrueType edits made before a font program is embedded for Word: a blank
// space glyph, repair of all-zero glyph records, and OS/2 code-page ranges.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"
#include "fonts/sfnt_cmap.h"

namespace nxpdf::fonts {

// Adds an empty glyph (id = old glyph count) mapped from U+0020 with the
// given advance; a copy of the input when the map already maps U+0020.
core::Result<std::vector<std::uint8_t>> ExtendFontWithBlankGlyph(std::span<const std::uint8_t> program,
                                                                 UnicodeGlyphMap unicode, std::int16_t advance);

// Turns every glyf record of exactly ten zero bytes into an empty glyph.
core::Result<std::vector<std::uint8_t>> RemoveEmptyGlyphRecords(std::span<const std::uint8_t> program);

// Recomputes OS/2 ulCodePageRange1 of a font that does not cover printable
// ASCII from the CJK scripts it covers.
core::Result<std::vector<std::uint8_t>> AdjustOs2CodePageRanges(std::span<const std::uint8_t> program,
                                                                const UnicodeGlyphMap& unicode);

std::uint32_t ComputeCodePageRange1(const UnicodeGlyphMap& unicode, std::uint32_t current);

// The Windows character set of the first CJK code page set in the range.
std::optional<std::uint8_t> SelectCjkCharset(std::uint32_t code_page_range1);

}  // namespace nxpdf::fonts
