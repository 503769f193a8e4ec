#include "fonts/glyph_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace nxpdf::fonts {
namespace {

struct NameCase {
  const char* name;
  std::string text;
};

const std::string kFffd = "\xEF\xBF\xBD";

TEST(GlyphNameToUnicodeTest, Rules) {
  const NameCase cases[] = {
        // Table, case-sensitive, and the values that differ from the glyph list.
        NameCase{"Aacute", "\xC3\x81"}, NameCase{"aacute", "\xC3\xA1"}, NameCase{"AACUTE", kFffd},
        NameCase{"space", " "}, NameCase{"Delta", "\xCE\x94"}, NameCase{"Omega", "\xCE\xA9"},
        NameCase{"mu", "\xC2\xB5"}, NameCase{"fraction", "\xE2\x81\x84"},
        NameCase{"threequartersemdash", "\xE2\x80\x94"}, NameCase{"fi", "\xEF\xAC\x81"},
        // Ligatures, empty components.
        NameCase{"f_i", "fi"}, NameCase{"f_f_i", "ffi"}, NameCase{"_", kFffd + kFffd},
        NameCase{"a__b", "a" + kFffd + "b"},
        // "uni" form.
        NameCase{"uni0041", "A"}, NameCase{"uni00410042", "AB"}, NameCase{"uniD83DDE00", "\xF0\x9F\x98\x80"},
        NameCase{"uniD83D", kFffd}, NameCase{"uniFEFF", ""}, NameCase{"uniFEFF0041", "A"},
        NameCase{"unicorn", kFffd}, NameCase{"uni004", kFffd},
        // "u" form.
        NameCase{"u1F600", "\xF0\x9F\x98\x80"}, NameCase{"uD800", kFffd}, NameCase{"u0041", "A"},
        NameCase{"u110000", kFffd},
        // Variants, single characters, suffixes, rupiah.
        NameCase{"a.swash", "a"}, NameCase{"uni0041.alt", "A"}, NameCase{".notdef", kFffd}, NameCase{".", kFffd},
        NameCase{"A", "A"}, NameCase{"7", "7"}, NameCase{"zerooldstyle", "0"}, NameCase{"onesuperior", "1"},
        NameCase{"Asmall", "A"}, NameCase{"Agravesmall", "\xC3\x80"}, NameCase{"Gravesmall", "`"},
        NameCase{"Xsmall", "X"}, NameCase{"small", kFffd}, NameCase{"rupiah", "Rp"},
        NameCase{"rupiaholdstyle", "Rp"}, NameCase{"notaglyph", kFffd},
        // Names beyond the table, with the values glyphlist.txt gives them;
        // its private-use values name no character and stay unmapped.
        NameCase{"phi1", "\xCF\x95"}, NameCase{"element", "\xE2\x88\x88"}, NameCase{"nacute", "\xC5\x84"},
        NameCase{"quotesinglbase", "\xE2\x80\x9A"}, NameCase{"Ccaron", "\xC4\x8C"},
        NameCase{"afii10017", "\xD0\x90"}, NameCase{"dalethatafpatah", "\xD7\x93\xD6\xB2"},
        NameCase{"parenlefttp", kFffd}, NameCase{"Caronsmall", "\xCB\x87"}, NameCase{"nacute.sc", "\xC5\x84"},
        NameCase{"Phi1", kFffd}};
  for (const auto& c : cases) EXPECT_EQ(GlyphNameToUnicode(c.name), c.text) << c.name;
}

// Glyph names of TeX's mathematical fonts that the Adobe Glyph List lacks,
// each with the character of the Unicode charts that the glyph draws (its
// chart name in the comment). The glyph list still wins where it has the
// name, and size variants of delimiters stay without a character.
TEST(GlyphNameToUnicodeTest, TexMathematicalNames) {
  struct Case {
    const char* name;
    char32_t scalar;  // 0: no character
  };
  for (const Case& c : {
           Case{"owner", U'\u220B'},           // CONTAINS AS MEMBER
           Case{"mapsto", U'\u21A6'},          // RIGHTWARDS ARROW FROM BAR
           Case{"prime", U'\u2032'},           // PRIME
           Case{"negationslash", U'\u0338'},   // COMBINING LONG SOLIDUS OVERLAY
           Case{"Rfractur", U'\u211C'},        // BLACK-LETTER CAPITAL R
           Case{"angbracketleft", U'\u27E8'},  // MATHEMATICAL LEFT ANGLE BRACKET
           Case{"bardbl", U'\u2016'},          // DOUBLE VERTICAL LINE
           Case{"rho1", U'\u03F1'},            // GREEK RHO SYMBOL
           Case{"lscript", U'\u2113'},         // SCRIPT SMALL L
           Case{"dotlessj", U'\u0237'},        // LATIN SMALL LETTER DOTLESS J
           Case{"squaresolid", U'\u25A0'},     // BLACK SQUARE
           Case{"theta1", U'\u03D1'},          // GREEK THETA SYMBOL, from the glyph list
           Case{"circlecopyrt", U'\u25EF'},    // LARGE CIRCLE
           Case{"star.alt", U'\u22C6'},        // STAR OPERATOR, a variant
           Case{"parenleftbig", 0},
           Case{"braceleftBigg", 0},
           Case{"vextendsingle", 0},
       }) {
    SCOPED_TRACE(c.name);
    if (c.scalar == 0) {
      EXPECT_EQ(GlyphNameToUnicode(c.name), kFffd);
    } else {
      EXPECT_EQ(GlyphNameToScalar(c.name), std::optional<std::uint32_t>(c.scalar));
    }
  }
}

// The extension font's glyphs draw characters that only their names say:
// sizes of a delimiter or an operator draw its base, pieces the Unicode
// pieces of built-up delimiters (U+239B..U+23AD). The general reading above
// leaves them all without a character.
// Codes of ZapfDingbats' built-in encoding against the Unicode names of
// their glyphs: the run of the Dingbats block, the characters other blocks
// held already, and the codes the encoding leaves empty.
TEST(ZapfDingbatsCodeScalarTest, CodesReadAsTheirDingbats) {
  const std::pair<std::uint8_t, std::optional<std::uint32_t>> cases[] = {
      {0x21, 0x2701},  // UPPER BLADE SCISSORS
      {0x25, 0x260E},  // BLACK TELEPHONE, outside the run
      {0x2A, 0x261B},  // BLACK RIGHT POINTING INDEX
      {0x34, 0x2714},  // HEAVY CHECK MARK
      {0x48, 0x2605},  // BLACK STAR
      {0x6E, 0x25A0},  // BLACK SQUARE
      {0x77, 0x25D7},  // RIGHT HALF BLACK CIRCLE
      {0x7E, 0x275E},  // HEAVY DOUBLE COMMA QUOTATION MARK ORNAMENT
      {0x80, 0x2768},  // MEDIUM LEFT PARENTHESIS ORNAMENT
      {0xA8, 0x2663},  // BLACK CLUB SUIT
      {0xAB, 0x2660},  // BLACK SPADE SUIT
      {0xB5, 0x2469},  // CIRCLED NUMBER TEN
      {0xB6, 0x2776},  // DINGBAT NEGATIVE CIRCLED DIGIT ONE
      {0xD4, 0x2794},  // HEAVY WIDE-HEADED RIGHTWARDS ARROW
      {0xD6, 0x2194},  // LEFT RIGHT ARROW
      {0xFE, 0x27BE},  // OPEN-OUTLINED RIGHTWARDS ARROW
      {0x7F, std::nullopt}, {0xF0, std::nullopt}, {0x1F, std::nullopt},
  };
  for (const auto& [code, scalar] : cases) EXPECT_EQ(ZapfDingbatsCodeScalar(code), scalar) << int{code};
}

TEST(GlyphNameToUnicodeTest, TexExtensionFontGlyphs) {
  struct Case {
    const char* name;
    char32_t scalar;  // 0: no character
  };
  for (const Case& c : {
           Case{"parenleftbig", U'('},
           Case{"parenrightBigg", U')'},
           Case{"braceleftbigg", U'{'},
           Case{"bracketrightBig", U']'},
           Case{"angbracketleftbigg", U'\u27E8'},  // from the TeX names
           Case{"radicalBig", U'\u221A'},          // SQUARE ROOT
           Case{"summationdisplay", U'\u2211'},    // N-ARY SUMMATION
           Case{"integraltext", U'\u222B'},        // INTEGRAL
           Case{"contintegraldisplay", U'\u222E'}, // CONTOUR INTEGRAL
           Case{"tildewider", U'\u02DC'},          // SMALL TILDE
           Case{"hatwidest", U'\u02C6'},           // MODIFIER LETTER CIRCUMFLEX ACCENT
           Case{"bracelefttp", U'\u23A7'},         // LEFT CURLY BRACKET UPPER HOOK
           Case{"braceex", U'\u23AA'},             // CURLY BRACKET EXTENSION
           Case{"parenleftex", U'\u239C'},         // LEFT PARENTHESIS EXTENSION
           Case{"parenrightbt", U'\u23A0'},        // RIGHT PARENTHESIS LOWER HOOK
           Case{"vextendsingle", U'\u2223'},       // DIVIDES
           Case{"vextenddouble", U'\u2225'},       // PARALLEL TO
           Case{"bracehtipdownleft", 0},           // a horizontal brace's tip: no character
           Case{"Bigg", 0},
           Case{"d47", 0},
           Case{"parenleft", 0},  // no size: the general reading's
       }) {
    SCOPED_TRACE(c.name);
    const std::optional<std::uint32_t> expected =
        c.scalar == 0 ? std::nullopt : std::optional<std::uint32_t>(c.scalar);
    EXPECT_EQ(TexExtensionGlyphScalar(c.name), expected);
  }
}

TEST(GlyphNameToScalarTest, OnlySingleScalars) {
  EXPECT_EQ(GlyphNameToScalar("fi"), 0xFB01u);
  EXPECT_EQ(GlyphNameToScalar("f_i"), std::nullopt);
  EXPECT_EQ(GlyphNameToScalar("uniFEFF"), std::nullopt);
  EXPECT_EQ(GlyphNameToScalar("bogus"), std::nullopt);
  EXPECT_EQ(GlyphNameToScalar("u1F600"), 0x1F600u);
  EXPECT_EQ(GlyphNameToScalar("phi1"), 0x03D5u);
  EXPECT_EQ(GlyphNameToScalar("dalethatafpatah"), std::nullopt);
}

TEST(DecodeSingleUtf8ScalarTest, AcceptsExactlyOneWellFormedSequence) {
  struct Case {
    std::string text;
    std::optional<std::uint32_t> scalar;
  } cases[] = {
      {"", std::nullopt},
      {"AB", std::nullopt},
      {"\xC0\x80", std::nullopt},          // overlong
      {"\xED\xA0\x80", std::nullopt},      // surrogate
      {"\xF4\x90\x80\x80", std::nullopt},  // above U+10FFFF
      {"\xE2\x82", std::nullopt},          // truncated
      {"\xEF\xBF\xBD", 0xFFFD},
      {"A", 0x41},
      {"\xC3\xA9", 0xE9},
      {"\xF0\x9F\x98\x80", 0x1F600},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeSingleUtf8Scalar(c.text), c.scalar) << c.text;
}

}  // namespace
}  // namespace nxpdf::fonts
