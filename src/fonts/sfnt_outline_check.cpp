/*
 * Opens the program with FreeType and loads the glyphs in turn, stopping with false at the first
 * failure.
 */
#include "fonts/sfnt_outline_check.h"

#include "fonts/sfnt_freetype.h"

namespace nxpdf::fonts {

bool SfntGlyphOutlinesParse(std::span<const std::uint8_t> program) {
  const FreeTypeFace face(program);
  // A face with no glyphs counts as unreadable.
  if (face.get() == nullptr || face.get()->num_glyphs <= 0) return false;
  constexpr FT_Int32 kFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
  for (FT_Long glyph = 0; glyph < face.get()->num_glyphs; ++glyph) {
    if (FT_Load_Glyph(face.get(), static_cast<FT_UInt>(glyph), kFlags) != 0) return false;
  }
  return true;
}

}  // namespace nxpdf::fonts
