/*
 * Opens the program through FreeType and converts each glyph's unscaled horizontal advance to
 * thousandths of an em, in glyph order.
 */
#include "fonts/cff_advances.h"

#include <algorithm>
#include <cmath>

#include "fonts/sfnt_freetype.h"

namespace nxpdf::fonts {

std::vector<std::uint16_t> ReadCffGlyphAdvances(std::span<const std::uint8_t> cff, std::uint64_t glyph_count,
                                                std::uint16_t fallback) {
  const FreeTypeFace face(cff);
  FT_Face f = face.get();
  // The zero test protects the division below, and the sign test comes before the cast, which
  // would turn a negative count into a huge one.
  if (f == nullptr || f->units_per_EM == 0 || f->num_glyphs < 0 ||
      static_cast<std::uint64_t>(f->num_glyphs) != glyph_count) {
    return {};
  }
  std::vector<std::uint16_t> advances(glyph_count, fallback);
  for (std::uint64_t g = 0; g < glyph_count; ++g) {
    if (FT_Load_Glyph(f, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
      continue;
    }
    // Unscaled metrics are in font units: 1229 units at 2048 per em give 600.1, stored as 600.
    const double width = static_cast<double>(f->glyph->metrics.horiAdvance) * 1000.0 / f->units_per_EM;
    if (std::isfinite(width)) advances[g] = static_cast<std::uint16_t>(std::clamp(std::round(width), 0.0, 65535.0));
  }
  return advances;
}

}  // namespace nxpdf::fonts
