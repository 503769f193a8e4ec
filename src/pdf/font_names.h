// Small font-name and OpenType value operations shared by the font readers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace nxpdf::pdf {

// Six capitals A-Z and a plus sign before a non-empty name ("ABCDEF+Name").
bool HasSubsetPrefix(std::string_view name);
// The name without its subset prefix, every comma a blank.
std::string StripSubsetPrefixAndCommas(std::string name);
// The hint when not empty, else the PDF name; subset prefix removed (commas
// stay); "Arial" when nothing is left.
std::string DeriveFontFamilyName(std::string_view pdf_font_name, std::string_view family_hint);

// A font name read as its family and the style words after its last comma,
// hyphen or blank: "Arial,Bold" is Arial in bold, "TimesNewRoman,Italic"
// Times New Roman in italic, "Helvetica-BoldOblique" Helvetica in bold
// italic. A suffix that is no style word ("STSong-Light", "Segoe-UI") leaves
// the whole name as the family, unstyled. The family views into `name`.
struct StyledFontName {
  std::string_view family;
  bool bold = false;
  bool italic = false;
  bool styled = false;  // a style suffix was taken off
};
StyledFontName SplitFontStyleSuffix(std::string_view name);

// The standard 14 name whose built-in metrics stand for a font name: the name
// itself when it is one, else the standard face of its family (Arial is
// Helvetica, Times New Roman Times, Courier New Courier) in its suffix's
// style; empty when the family is none of these.
std::string StandardFontNameFor(std::string_view name);

// Rounded half away from zero into 0..65535; 500 for infinity or NaN.
std::uint16_t ClampWidthToUint16(double width);
// xMin, yMin, xMax, yMax rounded and clamped to int16; a non-finite or
// reversed box gives (0, -200, 1000, 800).
std::array<std::int16_t, 4> PackFontBoundingBox(double llx, double lly, double urx, double ury);

}  // namespace nxpdf::pdf
