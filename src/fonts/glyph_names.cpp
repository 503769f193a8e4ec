/*
 * Turns glyph names into Unicode text. GlyphNameToUnicode first looks at the form of a name
 * (variant part, underscores, hexadecimal forms, single characters, typographic suffixes) and then
 * asks three sorted tables in turn, where the first hit wins; U+FFFD stands for a name without a
 * reading. GlyphNameToScalar narrows that text to a single scalar, and TexExtensionGlyphScalar
 * builds on it for TeX's delimiter pieces and sized glyphs. ZapfDingbatsCodeScalar stands apart
 * and starts from codes. The tables are constant, and the bisection in FindByName relies on the
 * order checked at compile time.
 */
#include "fonts/glyph_names.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <vector>

#include "base/unicode.h"

namespace nxpdf::fonts {
namespace {

struct GlyphNameEntry {
  std::string_view name;
  std::uint32_t scalar;
};

// The common glyph names, sorted by name bytes for bisection. Some values
// differ from the Adobe Glyph List on purpose: "Delta" is U+0394, "Omega"
// U+03A9, "mu" U+00B5 and "threequartersemdash" U+2014.
constexpr GlyphNameEntry kGlyphNameTable[] = {
    {"AE", 0x00C6}, {"Aacute", 0x00C1}, {"Acircumflex", 0x00C2}, {"Adieresis", 0x00C4},
    {"Agrave", 0x00C0}, {"Alpha", 0x0391}, {"Aring", 0x00C5}, {"Atilde", 0x00C3}, {"Beta", 0x0392},
    {"Ccedilla", 0x00C7}, {"Chi", 0x03A7}, {"Delta", 0x0394}, {"Eacute", 0x00C9},
    {"Ecircumflex", 0x00CA}, {"Edieresis", 0x00CB}, {"Egrave", 0x00C8}, {"Epsilon", 0x0395},
    {"Eta", 0x0397}, {"Eth", 0x00D0}, {"Euro", 0x20AC}, {"Gamma", 0x0393}, {"Iacute", 0x00CD},
    {"Icircumflex", 0x00CE}, {"Idieresis", 0x00CF}, {"Igrave", 0x00CC}, {"Iota", 0x0399},
    {"Kappa", 0x039A}, {"Lambda", 0x039B}, {"Lslash", 0x0141}, {"Mu", 0x039C}, {"Ntilde", 0x00D1},
    {"Nu", 0x039D}, {"OE", 0x0152}, {"Oacute", 0x00D3}, {"Ocircumflex", 0x00D4},
    {"Odieresis", 0x00D6}, {"Ograve", 0x00D2}, {"Omega", 0x03A9}, {"Omicron", 0x039F},
    {"Oslash", 0x00D8}, {"Otilde", 0x00D5}, {"Phi", 0x03A6}, {"Pi", 0x03A0}, {"Psi", 0x03A8},
    {"Rho", 0x03A1}, {"Scaron", 0x0160}, {"Sigma", 0x03A3}, {"Tau", 0x03A4}, {"Theta", 0x0398},
    {"Thorn", 0x00DE}, {"Uacute", 0x00DA}, {"Ucircumflex", 0x00DB}, {"Udieresis", 0x00DC},
    {"Ugrave", 0x00D9}, {"Upsilon", 0x03A5}, {"Xi", 0x039E}, {"Yacute", 0x00DD},
    {"Ydieresis", 0x0178}, {"Zcaron", 0x017D}, {"Zeta", 0x0396}, {"aacute", 0x00E1},
    {"acircumflex", 0x00E2}, {"acute", 0x00B4}, {"adieresis", 0x00E4}, {"ae", 0x00E6},
    {"agrave", 0x00E0}, {"alpha", 0x03B1}, {"ampersand", 0x0026}, {"aring", 0x00E5},
    {"arrowdown", 0x2193}, {"arrowleft", 0x2190}, {"arrowright", 0x2192}, {"arrowup", 0x2191},
    {"asciicircum", 0x005E}, {"asciitilde", 0x007E}, {"asterisk", 0x002A}, {"asteriskmath", 0x2217},
    {"at", 0x0040}, {"atilde", 0x00E3}, {"backslash", 0x005C}, {"bar", 0x007C}, {"beta", 0x03B2},
    {"braceleft", 0x007B}, {"braceright", 0x007D}, {"bracketleft", 0x005B},
    {"bracketright", 0x005D}, {"breve", 0x02D8}, {"bullet", 0x2022}, {"ccedilla", 0x00E7},
    {"cedilla", 0x00B8}, {"cent", 0x00A2}, {"chi", 0x03C7}, {"colon", 0x003A},
    {"colonmonetary", 0x20A1}, {"comma", 0x002C}, {"copyright", 0x00A9}, {"currency", 0x00A4},
    {"dagger", 0x2020}, {"daggerdbl", 0x2021}, {"degree", 0x00B0}, {"delta", 0x03B4},
    {"dieresis", 0x00A8}, {"divide", 0x00F7}, {"dollar", 0x0024}, {"dotaccent", 0x02D9},
    {"dotlessi", 0x0131}, {"eacute", 0x00E9}, {"ecircumflex", 0x00EA}, {"edieresis", 0x00EB},
    {"egrave", 0x00E8}, {"eight", 0x0038}, {"ellipsis", 0x2026}, {"emdash", 0x2014},
    {"endash", 0x2013}, {"epsilon", 0x03B5}, {"equal", 0x003D}, {"eta", 0x03B7}, {"eth", 0x00F0},
    {"exclam", 0x0021}, {"exclamdown", 0x00A1}, {"ff", 0xFB00}, {"ffi", 0xFB03}, {"ffl", 0xFB04},
    {"fi", 0xFB01}, {"figuredash", 0x2012}, {"five", 0x0035}, {"fiveeighths", 0x215D},
    {"fl", 0xFB02}, {"florin", 0x0192}, {"four", 0x0034}, {"fraction", 0x2044}, {"gamma", 0x03B3},
    {"germandbls", 0x00DF}, {"grave", 0x0060}, {"greater", 0x003E}, {"guillemotleft", 0x00AB},
    {"guillemotright", 0x00BB}, {"guilsinglleft", 0x2039}, {"guilsinglright", 0x203A},
    {"hungarumlaut", 0x02DD}, {"hyphen", 0x002D}, {"iacute", 0x00ED}, {"icircumflex", 0x00EE},
    {"idieresis", 0x00EF}, {"igrave", 0x00EC}, {"iota", 0x03B9}, {"kappa", 0x03BA},
    {"lambda", 0x03BB}, {"less", 0x003C}, {"logicalnot", 0x00AC}, {"lslash", 0x0142},
    {"macron", 0x00AF}, {"minus", 0x2212}, {"mu", 0x00B5}, {"multiply", 0x00D7}, {"nine", 0x0039},
    {"ntilde", 0x00F1}, {"nu", 0x03BD}, {"numbersign", 0x0023}, {"oacute", 0x00F3},
    {"ocircumflex", 0x00F4}, {"odieresis", 0x00F6}, {"oe", 0x0153}, {"ogonek", 0x02DB},
    {"ograve", 0x00F2}, {"omega", 0x03C9}, {"omicron", 0x03BF}, {"one", 0x0031},
    {"onedotenleader", 0x2024}, {"oneeighth", 0x215B}, {"onehalf", 0x00BD}, {"onequarter", 0x00BC},
    {"onethird", 0x2153}, {"ordfeminine", 0x00AA}, {"ordmasculine", 0x00BA}, {"oslash", 0x00F8},
    {"otilde", 0x00F5}, {"paragraph", 0x00B6}, {"parenleft", 0x0028}, {"parenright", 0x0029},
    {"percent", 0x0025}, {"period", 0x002E}, {"periodcentered", 0x00B7}, {"perthousand", 0x2030},
    {"phi", 0x03C6}, {"pi", 0x03C0}, {"plus", 0x002B}, {"plusminus", 0x00B1}, {"product", 0x220F},
    {"psi", 0x03C8}, {"question", 0x003F}, {"questiondown", 0x00BF}, {"quotedbl", 0x0022},
    {"quotedblbase", 0x201E}, {"quotedblleft", 0x201C}, {"quotedblright", 0x201D},
    {"quoteleft", 0x2018}, {"quoteright", 0x2019}, {"quotesingle", 0x0027}, {"registered", 0x00AE},
    {"rho", 0x03C1}, {"ring", 0x02DA}, {"scaron", 0x0161}, {"section", 0x00A7},
    {"semicolon", 0x003B}, {"seven", 0x0037}, {"seveneighths", 0x215E}, {"sigma", 0x03C3},
    {"six", 0x0036}, {"slash", 0x002F}, {"space", 0x0020}, {"sterling", 0x00A3},
    {"summation", 0x2211}, {"tau", 0x03C4}, {"theta", 0x03B8}, {"thorn", 0x00FE}, {"three", 0x0033},
    {"threeeighths", 0x215C}, {"threequarters", 0x00BE}, {"threequartersemdash", 0x2014},
    {"tilde", 0x02DC}, {"trademark", 0x2122}, {"two", 0x0032}, {"twodotenleader", 0x2025},
    {"twothirds", 0x2154}, {"uacute", 0x00FA}, {"ucircumflex", 0x00FB}, {"udieresis", 0x00FC},
    {"ugrave", 0x00F9}, {"underscore", 0x005F}, {"upsilon", 0x03C5}, {"xi", 0x03BE},
    {"yacute", 0x00FD}, {"ydieresis", 0x00FF}, {"yen", 0x00A5}, {"zcaron", 0x017E},
    {"zero", 0x0030}, {"zeta", 0x03B6},
};
// Has to change together with the table; a row dropped or added by accident stops the build.
static_assert(std::size(kGlyphNameTable) == 238);

// Names of the glyphs of TeX's mathematical fonts (Computer Modern symbols
// and letters, the AMS symbol fonts) that the Adobe Glyph List lacks, with
// the characters they draw. Size variants of delimiters and extension
// pieces are not characters and are not listed.
constexpr GlyphNameEntry kTexMathGlyphNames[] = {
    {"Ifractur", 0x2111}, {"Rfractur", 0x211C}, {"angbracketleft", 0x27E8}, {"angbracketright", 0x27E9},
    {"arrowbothv", 0x2195}, {"arrowdblbothv", 0x21D5}, {"arrowhookleft", 0x21AA}, {"arrowhookright", 0x21A9},
    {"arrownortheast", 0x2197}, {"arrownorthwest", 0x2196}, {"arrowsoutheast", 0x2198}, {"arrowsouthwest", 0x2199},
    {"asteriskmath", 0x2217}, {"bardbl", 0x2016}, {"ceilingleft", 0x2308}, {"ceilingright", 0x2309},
    {"circlecopyrt", 0x25EF}, {"circledivide", 0x2298}, {"circledot", 0x2299}, {"circleminus", 0x2296},
    {"coproduct", 0x2210}, {"diamondmath", 0x22C4}, {"dotlessj", 0x0237}, {"dslash", 0x0111}, {"epsilon1", 0x03F5},
    {"equivasymptotic", 0x224D}, {"flat", 0x266D}, {"floorleft", 0x230A}, {"floorright", 0x230B},
    {"follows", 0x227B}, {"followsequal", 0x2AB0}, {"greatermuch", 0x226B}, {"harpoonleftdown", 0x21BD},
    {"harpoonleftup", 0x21BC}, {"harpoonrightdown", 0x21C1}, {"harpoonrightup", 0x21C0}, {"intersectionsq", 0x2293},
    {"latticetop", 0x22A4}, {"lessmuch", 0x226A}, {"lscript", 0x2113}, {"mapsto", 0x21A6},
    {"measuredangle", 0x2221}, {"minusplus", 0x2213}, {"natural", 0x266E}, {"negationslash", 0x0338},
    {"notexistential", 0x2204}, {"openbullet", 0x25E6}, {"owner", 0x220B}, {"pi1", 0x03D6}, {"precedes", 0x227A},
    {"precedesequal", 0x2AAF}, {"prime", 0x2032}, {"reflexsubset", 0x2286}, {"reflexsuperset", 0x2287},
    {"rho1", 0x03F1}, {"sharp", 0x266F}, {"sigma1", 0x03C2}, {"similarequal", 0x2243}, {"slurabove", 0x2322},
    {"slurbelow", 0x2323}, {"squaresolid", 0x25A0}, {"star", 0x22C6}, {"subsetnoteql", 0x228A},
    {"subsetsqequal", 0x2291}, {"supersetsqequal", 0x2292}, {"tie", 0x2040}, {"triangle", 0x25B3},
    {"triangleinv", 0x25BD}, {"triangleleft", 0x25C1}, {"triangleright", 0x25B7}, {"turnstileleft", 0x22A2},
    {"turnstileright", 0x22A3}, {"unionmulti", 0x228E}, {"unionsq", 0x2294}, {"vector", 0x20D7},
    {"wreathproduct", 0x2240},
};

// Pieces of TeX's built-up delimiters and the extension font's bars, with
// the Unicode pieces and characters they draw.
constexpr GlyphNameEntry kTexExtensionPieces[] = {
    {"arrowbt", 0x2193},         {"arrowdblbt", 0x21D3},     {"arrowdbltp", 0x21D1},
    {"arrowtp", 0x2191},         {"arrowvertex", 0x23D0},    {"braceex", 0x23AA},
    {"braceleftbt", 0x23A9},     {"braceleftmid", 0x23A8},   {"bracelefttp", 0x23A7},
    {"bracerightbt", 0x23AD},    {"bracerightmid", 0x23AC},  {"bracerighttp", 0x23AB},
    {"bracketleftbt", 0x23A3},   {"bracketleftex", 0x23A2},  {"bracketlefttp", 0x23A1},
    {"bracketrightbt", 0x23A6},  {"bracketrightex", 0x23A5}, {"bracketrighttp", 0x23A4},
    {"parenleftbt", 0x239D},     {"parenleftex", 0x239C},    {"parenlefttp", 0x239B},
    {"parenrightbt", 0x23A0},    {"parenrightex", 0x239F},   {"parenrighttp", 0x239E},
    {"radicalbt", 0x23B7},       {"vextenddouble", 0x2225},  {"vextendsingle", 0x2223},
};

// Size suffixes of the extension font, longer ones before those they end with.
constexpr std::string_view kTexSizeSuffixes[] = {"Bigg", "bigg", "Big", "big", "display", "text",
                                                 "widest", "wider", "wide"};

// Bases of sized glyphs that neither list names.
constexpr GlyphNameEntry kTexSizedBases[] = {{"contintegral", 0x222E}, {"hat", 0x02C6}};

// None of these ends with another, so at most one can match a name and their order does not
// matter.
constexpr std::string_view kTypographicSuffixes[] = {"oldstyle", "superior", "inferior", "small", "fitted"};
// U+FFFD in UTF-8. It doubles as the mark for "no reading" that GlyphNameToUnicode tests for when
// it calls itself.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Holds text where GlyphNameEntry holds a scalar, which leaves room for names that stand for
// several characters.
struct GlyphListEntry {
  std::string_view name;
  std::string_view text;
};

#include "fonts/generated/glyph_list.inc"

// Both tables are sorted by name bytes and searched by bisection.
template <typename Entry>
constexpr bool SortedByName(std::span<const Entry> table) {
  // Equal neighbours pass this test as well; a name listed twice would compile, and the lookup
  // would return its first row.
  return std::is_sorted(table.begin(), table.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
}
// The order is by bytes, so capitals come before lower-case letters: "Zeta" stands before
// "aacute". A row put in dictionary order fails here.
static_assert(SortedByName<GlyphNameEntry>(kGlyphNameTable));
static_assert(SortedByName<GlyphListEntry>(kAdobeGlyphList));
static_assert(SortedByName<GlyphNameEntry>(kTexMathGlyphNames));
static_assert(SortedByName<GlyphNameEntry>(kTexExtensionPieces));
static_assert(SortedByName<GlyphNameEntry>(kTexSizedBases));

template <typename Entry>
const Entry* FindByName(std::span<const Entry> table, std::string_view name) {
  // lower_bound gives the first name that is not less than the wanted one, which may be a
  // different name: "hyphem" lands on "hyphen". The equality test below turns such a neighbour
  // into null.
  const auto it = std::lower_bound(table.begin(), table.end(), name,
                                   [](const Entry& e, std::string_view n) { return e.name < n; });
  return it == table.end() || it->name != name ? nullptr : &*it;
}

std::optional<std::uint32_t> LookupGlyphNameTable(std::string_view name) {
  const GlyphNameEntry* entry = FindByName<GlyphNameEntry>(kGlyphNameTable, name);
  if (entry == nullptr) return std::nullopt;
  return entry->scalar;
}

// The Adobe Glyph List, which PDF names as the way to read the glyph names
// of simple fonts: mathematical signs, the accented letters of Central
// European and other alphabets, Cyrillic, Greek variants and Hebrew. The
// common table above keeps its own values where the two differ.
std::optional<std::string_view> LookupAdobeGlyphList(std::string_view name) {
  const GlyphListEntry* entry = FindByName<GlyphListEntry>(kAdobeGlyphList, name);
  if (entry == nullptr) return std::nullopt;
  return entry->text;
}

// One to six hexadecimal digits with a value of at most U+10FFFF.
std::optional<std::uint32_t> ParseHexField(std::string_view field) {
  // Six digits keep the value within 24 bits, so the arithmetic below cannot overflow. Surrogate
  // values such as D800 are let through, as DecodeUniForm needs them to build pairs.
  if (field.empty() || field.size() > 6) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : field) {
    std::uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else {
      return std::nullopt;
    }
    // For "1F6" the value goes 1, 31, 502, which is 0x1F6.
    value = value * 16 + digit;
  }
  // Six digits can still exceed Unicode's range: "110000" is refused here.
  if (value > 0x10FFFF) return std::nullopt;
  return value;
}

// The "uni" form: groups of four hex digits read as UTF-16BE units.
std::string DecodeUniForm(std::string_view digits) {
  std::string text;
  // The caller passes a multiple of four digits; "0041030A" makes two units, U+0041 and U+030A.
  std::size_t count = digits.size() / 4;
  std::size_t i = 0;
  std::vector<std::uint32_t> units;
  units.reserve(count);
  for (std::size_t g = 0; g < count; ++g) {
    auto unit = ParseHexField(digits.substr(g * 4, 4));
    if (!unit) return std::string(kReplacement);
    units.push_back(*unit);
  }
  // A leading byte order mark is dropped, so "FEFF0041" gives "A" and "FEFF" alone gives empty
  // text. Further on it is kept as a character.
  if (!units.empty() && units[0] == 0xFEFF) i = 1;
  while (i < units.size()) {
    std::uint32_t unit = units[i];
    // The length test comes before units[i + 1] is read, so a high surrogate in last place counts
    // as a lone one.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // D835 DC00 gives 0x10000 + (0x35 << 10) + 0, which is U+1D400.
      core::AppendUtf8CodePoint(text, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      i += 2;
      continue;
    }
    // A lone surrogate becomes U+FFFD through the UTF-8 writer.
    core::AppendUtf8CodePoint(text, unit);
    ++i;
  }
  return text;
}

}  // namespace

// The order of the steps matters: the variant part goes first, then joined names are split, so
// that the later tests see one plain component. Every recursive call gets a shorter name than its
// caller, which is why the recursion ends.
std::string GlyphNameToUnicode(std::string_view name) {
  // Variant part: everything from the first "." on is dropped.
  if (auto dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  // ".notdef" arrives here empty, since its only dot is the first character.
  if (name.empty()) return std::string(kReplacement);

  // Each part is read separately and the texts are joined: "f_i" gives the two letters "fi", while
  // the name "fi" gives the ligature U+FB01. An empty part adds U+FFFD.
  if (name.find('_') != std::string_view::npos) {
    std::string text;
    std::size_t start = 0;
    while (true) {
      std::size_t end = name.find('_', start);
      text += GlyphNameToUnicode(name.substr(start, end == std::string_view::npos ? end : end - start));
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    return text;
  }

  if (name.size() >= 7 && name.substr(0, 3) == "uni" && (name.size() - 3) % 4 == 0) {
    return DecodeUniForm(name.substr(3));
  }

  // "u" with four to six hexadecimal digits, as in "u1F600". A name that merely has the right
  // length, such as "upsilon", fails to parse and goes on to the steps below.
  if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u') {
    if (auto scalar = ParseHexField(name.substr(1))) return core::EncodeUtf8CodePoint(*scalar);
  }

  // A single ASCII character stands for itself; kGlyphNameTable has no rows for plain letters.
  if (name.size() == 1 && static_cast<unsigned char>(name[0]) < 0x80) return std::string(name);

  // Reads a styled glyph as its plain character: "sevenoldstyle" becomes "seven" and then "7".
  // This runs before the table lookups, so the stem's reading wins over any entry for the full
  // name.
  for (std::string_view suffix : kTypographicSuffixes) {
    if (name.size() <= suffix.size() || !name.ends_with(suffix)) continue;
    std::string_view stem = name.substr(0, name.size() - suffix.size());
    std::string text = GlyphNameToUnicode(stem);
    if (text != kReplacement) return text;
    // Small-capital names may start with a capital where the tables have only the lower-case name.
    // If "Cedilla" has no reading, "Cedillasmall" is tried again as "cedilla", U+00B8. A stem of
    // one ASCII letter has already been read as itself.
    if (suffix == "small" && stem.size() >= 2 && stem[0] >= 'A' && stem[0] <= 'Z') {
      std::string lowered(stem);
      lowered[0] = static_cast<char>(lowered[0] + 32);
      text = GlyphNameToUnicode(lowered);
      if (text != kReplacement) return text;
    }
    // A matching suffix settles the name: when the stem has no reading, the full name is not
    // looked up.
    return std::string(kReplacement);
  }

  // Answered before the tables, so these two letters win over any entry there.
  if (name == "rupiah") return "Rp";

  // The common table goes first so that its own values hold, such as U+0394 for "Delta". The TeX
  // names come last and serve only names that the other two lack.
  if (auto scalar = LookupGlyphNameTable(name)) return core::EncodeUtf8CodePoint(*scalar);
  if (auto text = LookupAdobeGlyphList(name)) return std::string(*text);
  if (const GlyphNameEntry* entry = FindByName<GlyphNameEntry>(kTexMathGlyphNames, name)) {
    return core::EncodeUtf8CodePoint(entry->scalar);
  }
  return std::string(kReplacement);
}

// Gives none for a name whose text has several characters, such as "f_i", and for empty text.
std::optional<std::uint32_t> GlyphNameToScalar(std::string_view name) {
  auto scalar = DecodeSingleUtf8Scalar(GlyphNameToUnicode(name));
  // U+FFFD is how GlyphNameToUnicode reports failure, so a name that spells it out, such as
  // "uFFFD", gives none too.
  if (!scalar || *scalar == 0xFFFD) return std::nullopt;
  return scalar;
}

// Tries the exact names of delimiter pieces first, then takes a size suffix off and reads what
// remains: "parenleftBigg" becomes "parenleft", U+0028, and "summationdisplay" becomes
// "summation", U+2211.
std::optional<std::uint32_t> TexExtensionGlyphScalar(std::string_view name) {
  if (const GlyphNameEntry* piece = FindByName<GlyphNameEntry>(kTexExtensionPieces, name)) return piece->scalar;
  for (std::string_view suffix : kTexSizeSuffixes) {
    // The length test keeps a name that is nothing but a suffix, such as "text", from leaving an
    // empty base.
    if (name.size() <= suffix.size() || !name.ends_with(suffix)) continue;
    const std::string_view base = name.substr(0, name.size() - suffix.size());
    // Asked before the general reading, so "hatwide" gives U+02C6 whatever the other tables hold
    // for "hat".
    if (const GlyphNameEntry* entry = FindByName<GlyphNameEntry>(kTexSizedBases, base)) return entry->scalar;
    // The first suffix that fits decides; if the base has no single scalar, shorter suffixes are
    // not tried.
    return GlyphNameToScalar(base);
  }
  // A name without a size suffix that is no piece gives none, even if it is a known glyph name:
  // "parenleft" has to go through GlyphNameToScalar.
  return std::nullopt;
}

std::optional<std::uint32_t> ZapfDingbatsCodeScalar(std::uint8_t code) {
  // Codes whose glyph Unicode holds outside the block's run.
  constexpr std::pair<std::uint8_t, std::uint32_t> kElsewhere[] = {
      {0x20, 0x0020}, {0x25, 0x260E}, {0x2A, 0x261B}, {0x2B, 0x261E}, {0x48, 0x2605}, {0x6C, 0x25CF},
      {0x6E, 0x25A0}, {0x73, 0x25B2}, {0x74, 0x25BC}, {0x75, 0x25C6}, {0x77, 0x25D7}, {0xA8, 0x2663},
      {0xA9, 0x2666}, {0xAA, 0x2665}, {0xAB, 0x2660}, {0xD5, 0x2192}, {0xD6, 0x2194}, {0xD7, 0x2195}};
  // The exceptions have to be searched before the runs, because many lie inside one. Code 0x48 is
  // U+2605 here, whereas the first run would make it 0x2701 + 0x27 = U+2728.
  for (const auto& [at, scalar] : kElsewhere) {
    if (at == code) return scalar;
  }
  // Runs of codes and the character of their first code.
  struct Run {
    std::uint8_t first;
    std::uint8_t last;
    std::uint32_t scalar;
  };
  // The runs do not overlap, so their order is free. Each maps its codes to consecutive
  // characters.
  constexpr Run kRuns[] = {{0x21, 0x7E, 0x2701}, {0x80, 0x8D, 0x2768}, {0xA1, 0xA7, 0x2761},
                           {0xAC, 0xB5, 0x2460}, {0xB6, 0xD4, 0x2776}, {0xD8, 0xEF, 0x2798},
                           {0xF1, 0xFE, 0x27B1}};
  for (const Run& run : kRuns) {
    // Code 0xAF lies three after 0xAC, so it gives 0x2460 + 3 = U+2463.
    if (code >= run.first && code <= run.last) return run.scalar + (code - run.first);
  }
  // Left over are the codes below 0x20, 0x7F, 0x8E to 0xA0, 0xF0 and 0xFF.
  return std::nullopt;
}

std::optional<std::uint32_t> DecodeSingleUtf8Scalar(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  const core::Utf8Sequence sequence = core::ReadUtf8Sequence(bytes, 0);
  // The first sequence has to span the whole text: "ab" has a first sequence of one byte against a
  // size of two and gives none.
  if (sequence.length != text.size()) return std::nullopt;
  return sequence.scalar;
}

}  // namespace nxpdf::fonts
