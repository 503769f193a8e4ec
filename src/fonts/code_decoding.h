// From the bytes of a shown string to character codes, CIDs and Unicode
// text, and the per-code Unicode binding of an embedded simple font.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/resources.h"

namespace nxpdf::fonts {

struct DecodedCode {
  std::uint32_t code = 0;        // the code's bytes as a big-endian number
  std::uint32_t cid = 0;         // MapCodeToCid of the bytes
  std::uint8_t mapped = 0;       // HasCidMapping; 0: default CID metrics stand in
  std::uint8_t unicode_known = 1;  // 0: the text is a replacement
  std::string text;              // UTF-8, possibly empty
  std::uint64_t length = 0;      // bytes of the code
};

struct FontUnicodeMap {
  std::map<std::uint32_t, std::uint16_t> glyphs_by_unicode;
  std::map<std::uint32_t, std::uint16_t> glyphs_by_code;
  std::map<std::uint16_t, double> glyph_widths;
  // Code to the UTF-8 text of the Private Use scalar bound for it.
  std::map<std::uint32_t, std::string> substitute_texts;
  // Code of a ligature (U+FB00..U+FB06) to its letters, where the program
  // binds a glyph to each letter.
  std::map<std::uint32_t, std::string> letter_texts;
  // Code to the UTF-8 text of the character its glyph name gives only by
  // TeX's extension-font naming (TexExtensionGlyphScalar).
  std::map<std::uint32_t, std::string> named_texts;
  // A cmap holds one glyph per character, so a bigger size of a delimiter
  // whose character an earlier glyph holds is drawn from a companion face of
  // the same program: companion k (from 1) binds its character to the glyph
  // at index k - 1, and the code's text is that character.
  std::vector<std::map<std::uint32_t, std::uint16_t>> companion_glyphs_by_unicode;
  std::map<std::uint32_t, std::uint8_t> companion_of_code;  // code -> companion, from 1
};

// The second to fourth glyph of one character each go into a companion face;
// a fifth and later keep a private-use code.
inline constexpr std::size_t kMaxCompanionFaces = 3;

// U+FB00..U+FB06, the Latin ligatures.
bool IsLigatureScalar(std::uint32_t scalar);
// The letters of a Latin ligature ("ffi" for U+FB03); empty for any other scalar.
std::string_view LigatureLetters(std::uint32_t scalar);

// Splits the bytes into the font's codes, longest candidate first, and gives
// each its CID and text. The lengths add up to the number of bytes.
std::vector<DecodedCode> DecodeCMapCodes(const pdf::FontResource& font, std::span<const std::uint8_t> bytes);

// The text of one code of a simple font that has no ToUnicode entry for it:
// its /Differences glyph name's text, else its base encoding's.
std::string SimpleFontCodeText(const pdf::FontResource& font, std::uint8_t code);

// For each of the 256 codes of an embedded simple font: the glyph it draws
// (by glyph name), its width, and a Unicode scalar for that glyph: the code's
// own text, else, where the code has no Unicode at all (no map reads it, or
// it reads as a control character), a Private Use scalar from U+E000. A
// glyph whose scalar an earlier glyph holds gets no binding of its own,
// except a TeX size variant, which a companion face binds.
FontUnicodeMap BuildFontUnicodeMap(const pdf::FontResource& font, bool explicit_base_encoding,
                                   const std::vector<std::string>& glyph_names,
                                   const std::map<std::uint8_t, std::string>& builtin_encoding);

}  // namespace nxpdf::fonts
