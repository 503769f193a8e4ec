// PostScript glyph names ("Aacute", "uni0041", "f_f", "zerooldstyle") to
// Unicode text, and the decoder of one UTF-8 scalar.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nxpdf::fonts {

// The UTF-8 text a glyph name stands for: the built-in name table, the "uni"
// and "u" hexadecimal forms, "_" ligatures, ".variant" parts, typographic
// suffixes ("oldstyle", "superior", "inferior", "small", "fitted") and the
// Adobe Glyph List. An unmappable name gives U+FFFD; only "uniFEFF" gives the
// empty text.
std::string GlyphNameToUnicode(std::string_view name);

// The one scalar a glyph name stands for; none for ligatures, the empty text
// and U+FFFD.
std::optional<std::uint32_t> GlyphNameToScalar(std::string_view name);

// The character a glyph of TeX's extension font draws, which no list names:
// a size variant of a delimiter or operator ("parenleftBig", "summationtext",
// "tildewider") draws its base character, a piece of a built-up delimiter
// ("bracelefttp", "parenleftex") the matching Unicode piece. None for any
// other name. Several glyphs of one font share such a character.
std::optional<std::uint32_t> TexExtensionGlyphScalar(std::string_view name);

// The character of a code of ZapfDingbats' built-in encoding, whose glyph
// names (a1 .. a191) no list reads: Unicode's Dingbats block follows that
// encoding's order, and holds the few glyphs other blocks had already (the
// telephone, the hands, the star, the suits, circled digits, arrows) at
// those characters. None for a code the encoding leaves empty.
std::optional<std::uint32_t> ZapfDingbatsCodeScalar(std::uint8_t code);

// The scalar of a UTF-8 text that holds exactly one well-formed sequence (not
// overlong, not a surrogate, at most U+10FFFF); U+FFFD itself is accepted.
std::optional<std::uint32_t> DecodeSingleUtf8Scalar(std::string_view text);

}  // namespace nxpdf::fonts
