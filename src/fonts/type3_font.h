// Type 3 fonts whose glyphs are plain filled outlines, turned into
// installable OpenType programs (TrueType outlines, Unicode cmap) so that
// their text can stay text in Word. Fonts of one family and style whose
// glyphs agree share one program.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fonts/sfnt_outline.h"
#include "records/resources.h"

namespace nxpdf::fonts {

inline constexpr std::size_t kMaxType3GlyphProcedure = 1048576;
inline constexpr std::uint64_t kMaxType3GlyphData = 16777216;
inline constexpr std::size_t kMaxType3VariantGlyphs = 8192;

struct ConvertedType3Glyph {
  std::vector<std::uint8_t> charstring;  // one Type 2 CharString
  std::vector<TrueTypeContour> contours;  // on-curve points, font units
  std::uint16_t advance = 0;
  std::uint8_t valid = 0;

  friend bool operator==(const ConvertedType3Glyph& a, const ConvertedType3Glyph& b) {
    return a.charstring == b.charstring && a.contours == b.contours && a.advance == b.advance;
  }
};

// The current point and output of one glyph procedure being converted.
struct Type3CharStringBuilder {
  std::vector<std::uint8_t> charstring;
  double x = 0;
  double y = 0;
  double y_sign = 1;  // -1 when the font matrix flips y
};

// Converts the Type 3 fonts of one resource set in place; fonts that cannot
// be converted are left exactly as they were.
void ConvertType3Font(pdf::ContentResources& resources);

ConvertedType3Glyph ConvertType3GlyphProcedure(const pdf::Type3GlyphResource& glyph,
                                               const pdf::Type3FontResource& font, double advance);

bool EncodeType2Number(std::vector<std::uint8_t>& charstring, double value);
bool AppendType2RelativePoint(Type3CharStringBuilder& builder, double x, double y);

std::vector<std::uint8_t> BuildType3Cff(const std::string& font_name,
                                        const std::vector<std::vector<std::uint8_t>>& charstrings);
std::vector<std::uint8_t> BuildType3CffIndex(const std::vector<std::vector<std::uint8_t>>& objects);

}  // namespace nxpdf::fonts
