// Em-relative font metrics and glyph ink boxes: measured once per font
// program, carried by font resources and copied into every text run shown
// in the font.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace nxpdf::pdf {

// Seven values, all fractions of the em. Copied as a whole between font
// resources, the font policy's cache entries and text runs.
struct WordFontMetrics {
  std::optional<double> ascent;
  std::optional<double> descent;  // positive distance below the baseline
  double bbox_left = 0.0;         // the font's minimum x over units per em
  double space_advance = 0.0;     // 0 when not measured
  std::optional<double> line_ascent;
  std::optional<double> line_descent;
  std::optional<double> line_height;

  friend bool operator==(const WordFontMetrics&, const WordFontMetrics&) = default;
};

// Ink box of one glyph in em units: left, bottom, right, top.
using GlyphInkBox = std::array<double, 4>;
// Glyph index to ink box, over the glyphs that a font's Unicode charmap
// reaches. Shared and immutable once measured.
using GlyphBoundsMap = std::map<std::uint32_t, GlyphInkBox>;

}  // namespace nxpdf::pdf
