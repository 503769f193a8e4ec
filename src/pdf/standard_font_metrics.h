// Built-in advance widths of the standard 14 Type 1 fonts, for fonts that a
// PDF names without Widths and without a font descriptor.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "records/resources.h"

namespace nxpdf::pdf {

// One glyph of a standard font: its name, its advance width in thousandths
// of the text size, and its code in the font's built-in encoding (-1: none).
struct StandardGlyphMetric {
  std::string_view name;
  std::uint16_t width;
  std::int16_t code;
};

// The metric set of one of the fourteen names (exact, case-sensitive; no
// aliases, no subset prefixes), sorted by glyph name bytes; empty otherwise.
std::span<const StandardGlyphMetric> FindStandardFontMetrics(std::string_view name);

// The glyph of a metric set by name; null when the set has none.
const StandardGlyphMetric* FindStandardGlyph(std::span<const StandardGlyphMetric> set, std::string_view name);

// Gives every code 0..255 that has no width yet the width of its glyph: the
// Differences name, else the base-encoding name (for non-symbolic fonts or
// when the dictionary named a base encoding), else the symbolic font's
// built-in code. False, font unchanged, when the name has no metric set.
bool ApplyStandardFontWidths(FontResource& font, std::string_view name, bool explicit_base_encoding);

}  // namespace nxpdf::pdf
