/*
 * Reads the glyph names of a post table into a map from name to glyph id. ReadPostGlyphNames
 * checks the common header, then decodes by version: format 1 uses the standard Macintosh order
 * directly, format 2 mixes standard indices with strings stored in the table, and format 2.5
 * stores offsets into the standard order. Other versions give an empty map, while damaged data in
 * a handled version is an error. The formats share kStandardMacNames, and glyphs are visited in
 * ascending order so that the first insertion of a name wins.
 */
#include "fonts/sfnt_post.h"

#include <algorithm>
#include <vector>

#include "fonts/sfnt_directory.h"
#include "fonts/sfnt_table.h"

namespace nxpdf::fonts {
namespace {

// A name's position is its index in the post formats (3 is space, 36 is A), so entries must not be
// reordered. The declared size makes the compiler reject an extra name, but a removed one would
// leave a null pointer at the end.
constexpr const char* kStandardMacNames[258] = {
    ".notdef", ".null", "nonmarkingreturn", "space", "exclam", "quotedbl", "numbersign", "dollar", "percent",
    "ampersand", "quotesingle", "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period",
    "slash", "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "colon",
    "semicolon", "less", "equal", "greater", "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I",
    "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "bracketleft",
    "backslash", "bracketright", "asciicircum", "underscore", "grave", "a", "b", "c", "d", "e", "f", "g", "h",
    "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "braceleft",
    "bar", "braceright", "asciitilde", "Adieresis", "Aring", "Ccedilla", "Eacute", "Ntilde", "Odieresis",
    "Udieresis", "aacute", "agrave", "acircumflex", "adieresis", "atilde", "aring", "ccedilla", "eacute",
    "egrave", "ecircumflex", "edieresis", "iacute", "igrave", "icircumflex", "idieresis", "ntilde", "oacute",
    "ograve", "ocircumflex", "odieresis", "otilde", "uacute", "ugrave", "ucircumflex", "udieresis", "dagger",
    "degree", "cent", "sterling", "section", "bullet", "paragraph", "germandbls", "registered", "copyright",
    "trademark", "acute", "dieresis", "notequal", "AE", "Oslash", "infinity", "plusminus", "lessequal",
    "greaterequal", "yen", "mu", "partialdiff", "summation", "product", "pi", "integral", "ordfeminine",
    "ordmasculine", "Omega", "ae", "oslash", "questiondown", "exclamdown", "logicalnot", "radical", "florin",
    "approxequal", "Delta", "guillemotleft", "guillemotright", "ellipsis", "nonbreakingspace", "Agrave",
    "Atilde", "Otilde", "OE", "oe", "endash", "emdash", "quotedblleft", "quotedblright", "quoteleft",
    "quoteright", "divide", "lozenge", "ydieresis", "Ydieresis", "fraction", "currency", "guilsinglleft",
    "guilsinglright", "fi", "fl", "daggerdbl", "periodcentered", "quotesinglbase", "quotedblbase",
    "perthousand", "Acircumflex", "Ecircumflex", "Aacute", "Edieresis", "Egrave", "Iacute", "Icircumflex",
    "Idieresis", "Igrave", "Oacute", "Ocircumflex", "apple", "Ograve", "Uacute", "Ucircumflex", "Ugrave",
    "dotlessi", "circumflex", "tilde", "macron", "breve", "dotaccent", "ring", "cedilla", "hungarumlaut",
    "ogonek", "caron", "Lslash", "lslash", "Scaron", "scaron", "Zcaron", "zcaron", "brokenbar", "Eth", "eth",
    "Yacute", "yacute", "Thorn", "thorn", "minus", "multiply", "onesuperior", "twosuperior", "threesuperior",
    "onehalf", "onequarter", "threequarters", "franc", "Gbreve", "gbreve", "Idotaccent", "Scedilla",
    "scedilla", "Cacute", "cacute", "Ccaron", "ccaron", "dcroat",
};

core::ErrorResult Malformed(const char* message) { return core::MakeErrorResult(core::MalformedPdf, message); }

// Narrower than printable ASCII: a space or hyphen in a stored name makes the whole read fail.
bool IsGlyphNameByte(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

}  // namespace

std::string_view StandardMacGlyphName(std::size_t index) {
  return index < 258 ? std::string_view(kStandardMacNames[index]) : std::string_view();
}

core::Result<PostGlyphNameMap> ReadPostGlyphNames(std::span<const std::uint8_t> program, std::uint16_t glyph_count) {
  auto found = FindSfntTable(program, "post");
  if (!found) return core::PropagateError<PostGlyphNameMap>(found);
  PostGlyphNameMap names;
  // A font without a post table is valid here and simply has no names.
  if (!*found) return core::MakeValueResult(std::move(names));
  const std::span<const std::uint8_t> post = **found;
  const std::size_t size = post.size();
  // All versions share a 32-byte header; the version-specific data starts right after it.
  if (size < 32) return Malformed("Embedded font post table is truncated");
  const std::uint32_t version = ReadBigEndian32(post, 0);
  if (version == 0x00010000) {
    // Glyph i has standard name i, so glyphs from 258 upwards remain unnamed.
    for (std::size_t i = 0; i < std::min<std::size_t>(glyph_count, 258); ++i) {
      names.try_emplace(std::string(kStandardMacNames[i]), static_cast<std::uint16_t>(i));
    }
  } else if (version == 0x00020000) {
    // The glyph count occupies bytes 32 and 33. This check also keeps size - 34 below from
    // wrapping around.
    if (size <= 33) return Malformed("Embedded font format 2 post table is truncated");
    const std::size_t n = ReadBigEndian16(post, 32);
    // The table may name fewer glyphs than the font has, but not more, and two bytes per index
    // must fit.
    if (n > glyph_count || (size - 34) / 2 < n) return Malformed("Embedded font format 2 post glyph count is invalid");
    // Starting at the last standard index makes largest - 257 the number of stored strings needed.
    // Indices 3, 258 and 260 need three strings, although 259 is never used; with standard indices
    // only, none are read.
    std::size_t largest = 257;
    for (std::size_t j = 0; j < n; ++j) largest = std::max<std::size_t>(largest, ReadBigEndian16(post, 34 + 2 * j));
    // The views point into the program's bytes, and the names are copied to strings only when they
    // enter the map.
    std::vector<std::string_view> custom;
    custom.reserve(largest - 257);
    std::size_t at = 34 + 2 * n;
    for (std::size_t k = 0; k < largest - 257; ++k) {
      // Each string is a length byte followed by that many characters, so the strings can only be
      // found by walking them in order.
      if (at >= size) return Malformed("Embedded font format 2 post strings are truncated");
      const std::size_t length = post[at++];
      // A zero length passes and yields an empty name.
      if (length > 63 || size - at < length) return Malformed("Embedded font format 2 post string is invalid");
      const auto chars = post.subspan(at, length);
      if (!std::all_of(chars.begin(), chars.end(), IsGlyphNameByte)) {
        return Malformed("Embedded font format 2 post string is not ASCII glyph-name data");
      }
      custom.emplace_back(reinterpret_cast<const char*>(chars.data()), length);
      at += length;
    }
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t index = ReadBigEndian16(post, 34 + 2 * j);
      // Index 258 is the first stored string. The loop above has read up to the largest index, so
      // this access stays in range.
      const std::string_view name = index >= 258 ? custom[index - 258] : std::string_view(kStandardMacNames[index]);
      names.try_emplace(std::string(name), static_cast<std::uint16_t>(j));
    }
  } else if (version == 0x00025000) {
    if (size <= 33) return Malformed("Embedded font format 2.5 post table is truncated");
    const std::size_t n = ReadBigEndian16(post, 32);
    if (n > glyph_count || size - 34 < n) return Malformed("Embedded font format 2.5 post glyph count is invalid");
    for (std::size_t i = 0; i < n; ++i) {
      // The byte is a signed distance from the glyph's own id: glyph 5 with byte 0xFE (-2) gets
      // standard name 3, space.
      const long k = static_cast<long>(i) + static_cast<std::int8_t>(post[34 + i]);
      // An offset leading outside the standard names leaves that glyph unnamed instead of failing
      // the table.
      if (k >= 0 && k <= 257) names.try_emplace(std::string(kStandardMacNames[k]), static_cast<std::uint16_t>(i));
    }
  }
  return core::MakeValueResult(std::move(names));
}

}  // namespace nxpdf::fonts
