#include "fonts/code_decoding.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/cid_cmap.h"
#include "fonts/glyph_names.h"
#include "fonts/tounicode.h"

namespace nxpdf::fonts {
namespace {

using namespace std::string_literals;

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Text(const std::vector<DecodedCode>& codes) {
  std::string text;
  for (const auto& code : codes) text += code.text;
  return text;
}

TEST(DecodeCMapCodesTest, SimpleWinAnsiFont) {
  pdf::FontResource font;
  EXPECT_TRUE(DecodeCMapCodes(font, {}).empty());
  auto codes = DecodeCMapCodes(font, Bytes("\x41\x80"));
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[0].text, "A");
  EXPECT_EQ(codes[1].text, "\xE2\x82\xAC");
  EXPECT_EQ(codes[0].cid, 65u);
  EXPECT_EQ(codes[1].cid, 128u);
  for (const auto& code : codes) {
    EXPECT_EQ(code.length, 1u);
    EXPECT_EQ(code.mapped, 1);
    EXPECT_EQ(code.unicode_known, 1);
  }
  font.to_unicode["\x41"] = "B";
  EXPECT_EQ(DecodeCMapCodes(font, Bytes("\x41"))[0].text, "B");
  // Differences texts come before the base encoding.
  font.encoding_unicode[0x80] = "\xE2\x80\xA2";
  EXPECT_EQ(DecodeCMapCodes(font, Bytes("\x80"))[0].text, "\xE2\x80\xA2");
}

TEST(DecodeCMapCodesTest, TwoByteToUnicodeCodeInASimpleFont) {
  pdf::FontResource font;
  font.to_unicode["\x41\x42"] = "\xEF\xAC\x81";
  font.max_code_length = 2;
  auto codes = DecodeCMapCodes(font, Bytes("\x41\x42\x43"));
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[0].length, 2u);
  EXPECT_EQ(codes[0].code, 0x4142u);
  EXPECT_EQ(codes[0].text, "\xEF\xAC\x81");
  EXPECT_EQ(codes[1].text, "C");
}

// A small Identity-H font whose ToUnicode CMap carries the text: "中文字"
// drawn with glyph CIDs that have nothing to do with Unicode.
TEST(DecodeCMapCodesTest, IdentityHFontWithToUnicode) {
  auto tounicode = ParseToUnicodeCMap(Bytes(
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
      "2 beginbfchar <0003> <4E2D> <0004> <6587> endbfchar\n"
      "1 beginbfrange <0010> <0011> [<5B57> <D840DC87>] endbfrange\n"
      "endcmap CMapName currentdict /CMap defineresource pop end end"));
  ASSERT_TRUE(tounicode) << tounicode.message();
  pdf::FontResource font;
  font.cmap_coded = true;
  font.max_code_length = std::max<std::uint64_t>(2, tounicode->max_code_length);
  font.to_unicode = tounicode->mappings;

  auto codes = DecodeCMapCodes(font, Bytes("\x00\x03\x00\x04\x00\x10\x00\x11"s));
  ASSERT_EQ(codes.size(), 4u);
  EXPECT_EQ(Text(codes), "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xF0\xA0\x82\x87");
  EXPECT_EQ(codes[0].cid, 3u);
  EXPECT_EQ(codes[0].mapped, 1);
  EXPECT_EQ(codes[0].unicode_known, 1);

  // A code the ToUnicode map lacks: identity CID, no collection, U+FFFD.
  auto missing = DecodeCMapCodes(font, Bytes("\x00\x07"s));
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].length, 2u);
  EXPECT_EQ(missing[0].cid, 7u);
  EXPECT_EQ(missing[0].text, "\xEF\xBF\xBD");
  EXPECT_EQ(missing[0].unicode_known, 0);

  // With the collection known, the CID's own text serves.
  font.character_collection = 3;
  EXPECT_EQ(DecodeCMapCodes(font, Bytes("\x00\x22"s))[0].text, "A");
}

// A CID font encoded with one of the predefined Unicode CMaps.
pdf::FontResource UnicodeCMapFont(const char* cmap, std::int32_t collection) {
  pdf::FontResource font;
  font.cmap_coded = true;
  font.max_code_length = 2;
  EXPECT_TRUE(ApplyPredefinedCMap(cmap, font)) << cmap;
  font.character_collection = collection;
  return font;
}

TEST(DecodeCMapCodesTest, Utf16PredefinedCMap) {
  const pdf::FontResource font = UnicodeCMapFont("UniJIS-UTF16-H", 3);
  auto codes = DecodeCMapCodes(font, Bytes("\xD8\x40\xDC\x87\x30\x42\x41"s));
  ASSERT_EQ(codes.size(), 3u);
  EXPECT_EQ(codes[0].length, 4u);
  EXPECT_EQ(codes[0].text, "\xF0\xA0\x82\x87");
  EXPECT_EQ(codes[1].text, "\xE3\x81\x82");  // U+3042
  EXPECT_EQ(codes[1].mapped, 1);
  // The odd trailing byte: one byte, CID = its value, text from Adobe-Japan1.
  EXPECT_EQ(codes[2].length, 1u);
  EXPECT_EQ(codes[2].cid, 0x41u);
  EXPECT_EQ(codes[2].text, MapCidToUnicode(3, 0x41).value());
}

// UniGB-UCS2-H draws codes 0000 to 001F with CID 1, the space of Adobe-GB1:
// a producer that sets its gaps with code 0000 shows blanks there.
TEST(DecodeCMapCodesTest, ControlCodesOfAUnicodeCMapReadAsTheirSpaceGlyph) {
  pdf::FontResource font = UnicodeCMapFont("UniGB-UCS2-H", 1);
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"\x00\x31\x00\x00\x00\x00\x00\x34"s, "1  4"},
      {"\x00\x1F\x00\x09\x00\x0A\x00\x0D"s, "    "},
      {"\x00\x20\x00\x41\x4E\x2D"s, " A\xE4\xB8\xAD"},
  };
  for (const Case& c : cases) {
    const auto codes = DecodeCMapCodes(font, Bytes(c.bytes));
    EXPECT_EQ(Text(codes), c.text);
    for (const auto& code : codes) EXPECT_EQ(code.length, 2u);
  }
  // A ToUnicode entry still names the code's text.
  font.to_unicode["\x00\x00"s] = "\xE2\x80\x94";
  EXPECT_EQ(Text(DecodeCMapCodes(font, Bytes("\x00\x00"s))), "\xE2\x80\x94");
}

TEST(DecodeCMapCodesTest, IdentityUcs) {
  pdf::FontResource font;
  ASSERT_TRUE(ApplyIdentityUcsCMap("Adobe-Identity-UCS", font));
  auto codes = DecodeCMapCodes(font, Bytes("\x00\x41\x4E\x2D"s));
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(Text(codes), "A\xE4\xB8\xAD");
}

TEST(DecodeCMapCodesTest, EmbeddedCodespaceDecidesTheLength) {
  pdf::FontResource font;
  font.cmap_coded = true;
  font.max_code_length = 2;
  font.code_space_ranges = {{1, 0x00, 0x7F}, {2, 0x8000, 0xFFFF}};
  font.cmap_mappings["\x41"] = 34;
  auto codes = DecodeCMapCodes(font, Bytes("\x41\x81\x40"));
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[0].length, 1u);
  EXPECT_EQ(codes[0].cid, 34u);
  EXPECT_EQ(codes[1].length, 2u);
  EXPECT_EQ(codes[1].mapped, 0);  // in the codespace, not in the mappings
}

TEST(BuildFontUnicodeMapTest, SharedGlyphGetsBothScalars) {
  pdf::FontResource font;
  std::vector<std::string> names = {".notdef", "", "", "", "", "A"};
  std::map<std::uint8_t, std::string> builtin = {{65, "A"}, {97, "A"}};
  FontUnicodeMap map = BuildFontUnicodeMap(font, false, names, builtin);
  EXPECT_EQ(map.glyphs_by_unicode.at(0x41), 5);
  EXPECT_EQ(map.glyphs_by_unicode.at(0x61), 5);
  EXPECT_EQ(map.glyphs_by_code.at(65), 5);
  EXPECT_EQ(map.glyphs_by_code.at(97), 5);
  EXPECT_TRUE(map.substitute_texts.empty());
}

// Two glyphs read as one letter (an alternate "A" the ToUnicode map gives as
// "A"): the second code still reads "A", Word draws the first glyph for it,
// and no private-use character stands in its text.
TEST(BuildFontUnicodeMapTest, SameTextOnTwoGlyphsKeepsTheText) {
  pdf::FontResource font;
  font.to_unicode["\xC8"] = "A";
  std::vector<std::string> names(10);
  names[5] = "A";
  names[9] = "Agrave.alt";
  std::map<std::uint8_t, std::string> builtin = {{65, "A"}, {200, "Agrave.alt"}};
  font.widths[65] = 600;
  font.widths[200] = 700;
  FontUnicodeMap map = BuildFontUnicodeMap(font, false, names, builtin);
  EXPECT_EQ(map.glyphs_by_unicode.at(0x41), 5);
  EXPECT_FALSE(map.glyphs_by_unicode.contains(0xE000));
  EXPECT_TRUE(map.substitute_texts.empty());
  EXPECT_EQ(map.glyphs_by_code.at(200), 9);
  EXPECT_EQ(map.glyph_widths.at(5), 600);
  EXPECT_EQ(map.glyph_widths.at(9), 700);
}

// A subset with its own encoding and no ToUnicode map, as producers write
// MyriadPro or AGaramondPro subsets: codes 1, 2, 3... name the glyphs. The
// text of each code is its glyph name's (an alternate ".sc" or ".1" glyph
// reads as its letter); only a name no list gives Unicode for takes a
// private-use scalar.
TEST(BuildFontUnicodeMapTest, CustomEncodingSubsetReadsItsGlyphNames) {
  pdf::FontResource font;
  const std::vector<std::string> names = {".notdef", "T", "h", "e", "a", "g", "d", "h.1", "uni0161", "u1D400",
                                          "g417"};
  std::map<std::uint8_t, std::string> builtin;
  for (std::size_t glyph = 1; glyph < names.size(); ++glyph) builtin[static_cast<std::uint8_t>(glyph)] = names[glyph];
  // The reader keeps the texts of the program's names for the codes.
  for (const auto& [code, name] : builtin) {
    const std::string text = GlyphNameToUnicode(name);
    if (!text.empty()) font.encoding_unicode.emplace(code, text);
  }
  FontUnicodeMap map = BuildFontUnicodeMap(font, false, names, builtin);
  struct Case {
    std::uint8_t code;
    std::uint32_t scalar;  // bound to the code's glyph, 0: none of its own
    std::uint16_t glyph;
  };
  for (const Case& c : {Case{1, 'T', 1}, Case{2, 'h', 2}, Case{3, 'e', 3}, Case{7, 0, 7}, Case{8, 0x161, 8},
                        Case{9, 0x1D400, 9}, Case{10, 0xE000, 10}}) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(map.glyphs_by_code.at(c.code), c.glyph);
    if (c.scalar != 0) {
      EXPECT_EQ(map.glyphs_by_unicode.at(c.scalar), c.glyph);
    }
  }
  EXPECT_EQ(map.glyphs_by_unicode.at('h'), 2);  // "h.1" draws as the first "h"
  ASSERT_EQ(map.substitute_texts.size(), 1u);   // the one name without Unicode
  EXPECT_EQ(map.substitute_texts.at(10), "\xEE\x80\x80");
}

// The extension font's glyphs, as a subset of it names them: the first
// glyph to draw "(" takes it as its text; a bigger "(" reads "(" as well and
// is drawn from a companion face that binds "(" to it, so that Word still
// draws it rather than the small one; pieces and bars take their own
// characters; a name that means nothing stays private.
TEST(BuildFontUnicodeMapTest, TexExtensionGlyphsTakeTheirCharactersOnce) {
  pdf::FontResource font;
  const std::vector<std::string> names = {".notdef", "parenleftbig", "parenleftBig", "bracelefttp",
                                          "vextendsingle", "d47"};
  const std::map<std::uint8_t, std::string> builtin = {
      {0, "parenleftbig"}, {16, "parenleftBig"}, {56, "bracelefttp"}, {12, "vextendsingle"}, {47, "d47"}};
  // The reader keeps the texts of the program's names for the codes: here
  // U+FFFD for every one.
  for (const auto& [code, name] : builtin) font.encoding_unicode.emplace(code, GlyphNameToUnicode(name));
  FontUnicodeMap map = BuildFontUnicodeMap(font, false, names, builtin);
  EXPECT_EQ(map.named_texts, (std::map<std::uint32_t, std::string>{
                                 {0, "("}, {12, "\xE2\x88\xA3"}, {16, "("}, {56, "\xE2\x8E\xA7"}}));
  EXPECT_EQ(map.glyphs_by_unicode.at('('), 1);
  EXPECT_EQ(map.glyphs_by_unicode.at(0x2223), 4);
  EXPECT_EQ(map.glyphs_by_unicode.at(0x23A7), 3);
  EXPECT_EQ(map.companion_of_code, (std::map<std::uint32_t, std::uint8_t>{{16, 1}}));
  EXPECT_EQ(map.companion_glyphs_by_unicode,
            (std::vector<std::map<std::uint32_t, std::uint16_t>>{{{'(', 2}}}));
  // Only d47 is left without a character: U+E000.
  EXPECT_EQ(map.substitute_texts, (std::map<std::uint32_t, std::string>{{47, "\xEE\x80\x80"}}));
  EXPECT_EQ(map.glyphs_by_unicode.at(0xE000), 5);

  // A program that has a plain "parenleft" as well keeps "(" for that one.
  std::vector<std::string> with_plain = names;
  with_plain.push_back("parenleft");
  std::map<std::uint8_t, std::string> plain_builtin = builtin;
  plain_builtin[40] = "parenleft";
  font.encoding_unicode.emplace(40, GlyphNameToUnicode("parenleft"));
  FontUnicodeMap plain = BuildFontUnicodeMap(font, false, with_plain, plain_builtin);
  EXPECT_EQ(plain.named_texts.at(0), "(");
  EXPECT_EQ(plain.named_texts.at(16), "(");
  EXPECT_FALSE(plain.substitute_texts.contains(0));
  EXPECT_FALSE(plain.substitute_texts.contains(16));
  EXPECT_EQ(plain.glyphs_by_unicode.at('('), 6);
  EXPECT_EQ(plain.companion_of_code, (std::map<std::uint32_t, std::uint8_t>{{0, 1}, {16, 2}}));
  EXPECT_EQ(plain.companion_glyphs_by_unicode,
            (std::vector<std::map<std::uint32_t, std::uint16_t>>{{{'(', 1}}, {{'(', 2}}}));
}

// Each size of one character past the first goes into the next companion
// face, up to the fourth; a fifth keeps a private-use code. Sizes of another
// character start again at the first companion.
TEST(BuildFontUnicodeMapTest, CompanionFacesTakeTheSecondToFourthSizes) {
  pdf::FontResource font;
  const std::vector<std::string> names = {".notdef",       "parenleftbig",   "parenleftBig",  "parenleftbigg",
                                          "parenleftBigg", "parenleftbiggg", "summationtext", "summationdisplay"};
  const std::map<std::uint8_t, std::string> builtin = {{0, "parenleftbig"},    {1, "parenleftBig"},
                                                       {2, "parenleftbigg"},   {3, "parenleftBigg"},
                                                       {4, "parenleftbiggg"},  {5, "summationtext"},
                                                       {6, "summationdisplay"}};
  for (const auto& [code, name] : builtin) font.encoding_unicode.emplace(code, GlyphNameToUnicode(name));
  const FontUnicodeMap map = BuildFontUnicodeMap(font, false, names, builtin);
  // "parenleftbiggg" is not a TeX size name ("bigg" then "g"): no list names
  // it, and it takes the first private-use code.
  EXPECT_EQ(map.companion_of_code,
            (std::map<std::uint32_t, std::uint8_t>{{1, 1}, {2, 2}, {3, 3}, {6, 1}}));
  EXPECT_EQ(map.companion_glyphs_by_unicode,
            (std::vector<std::map<std::uint32_t, std::uint16_t>>{
                {{'(', 2}, {0x2211, 7}}, {{'(', 3}}, {{'(', 4}}}));
  for (std::uint32_t code : {0u, 1u, 2u, 3u}) EXPECT_EQ(map.named_texts.at(code), "(") << code;
  EXPECT_EQ(map.named_texts.at(5), "\xE2\x88\x91");
  EXPECT_EQ(map.named_texts.at(6), "\xE2\x88\x91");
  EXPECT_EQ(map.substitute_texts, (std::map<std::uint32_t, std::string>{{4, "\xEE\x80\x80"}}));

  // A fifth size of "(" has no companion left.
  std::vector<std::string> more = names;
  more.push_back("parenleftdisplay");
  std::map<std::uint8_t, std::string> more_builtin = builtin;
  more_builtin[7] = "parenleftdisplay";
  font.encoding_unicode.emplace(7, GlyphNameToUnicode("parenleftdisplay"));
  const FontUnicodeMap fifth = BuildFontUnicodeMap(font, false, more, more_builtin);
  EXPECT_FALSE(fifth.companion_of_code.contains(7));
  EXPECT_EQ(fifth.substitute_texts.at(7), "\xEE\x80\x81");
}

// Ligatures read as their letters where the program binds every letter, so
// "file" is found in the Word text; where a letter is missing the ligature
// stays, and its glyph keeps its scalar either way.
TEST(BuildFontUnicodeMapTest, LigaturesReadAsTheirLetters) {
  pdf::FontResource font;
  const std::vector<std::string> names = {".notdef", "f", "i", "l", "fi", "fl", "ffi", "uniFB06", "t"};
  std::map<std::uint8_t, std::string> builtin = {{'f', "f"},  {'i', "i"},   {'l', "l"},   {1, "fi"},
                                                 {2, "fl"},   {3, "ffi"},   {4, "uniFB06"}};
  for (const auto& [code, name] : builtin) font.encoding_unicode.emplace(code, GlyphNameToUnicode(name));
  FontUnicodeMap map = BuildFontUnicodeMap(font, false, names, builtin);
  EXPECT_EQ(map.letter_texts.at(1), "fi");
  EXPECT_EQ(map.letter_texts.at(2), "fl");
  EXPECT_EQ(map.letter_texts.at(3), "ffi");
  EXPECT_FALSE(map.letter_texts.contains(4)) << "no code shows s or t";
  EXPECT_EQ(map.glyphs_by_unicode.at(0xFB01), 4);
  EXPECT_EQ(map.glyphs_by_unicode.at(0xFB06), 7);
  EXPECT_TRUE(map.substitute_texts.empty());
}

TEST(LigatureLettersTest, LatinLigaturesOnly) {
  struct Case {
    std::uint32_t scalar;
    std::string_view letters;
  };
  for (const Case& c : {Case{0xFB00, "ff"}, Case{0xFB01, "fi"}, Case{0xFB02, "fl"}, Case{0xFB03, "ffi"},
                        Case{0xFB04, "ffl"}, Case{0xFB05, "st"}, Case{0xFB06, "st"}, Case{0xFB07, ""},
                        Case{0xFAFF, ""}, Case{'f', ""}, Case{0xFB13, ""}}) {
    EXPECT_EQ(LigatureLetters(c.scalar), c.letters) << std::hex << c.scalar;
    EXPECT_EQ(IsLigatureScalar(c.scalar), !c.letters.empty()) << std::hex << c.scalar;
  }
}

TEST(BuildFontUnicodeMapTest, PrivateUseSkipsReservedScalars) {
  pdf::FontResource font;
  font.to_unicode["\x01"] = "\x01";           // a control character
  font.to_unicode["\x02"] = "\xEE\x80\x81";   // claims U+E001
  font.encoding_glyph_names[1] = "g1";
  font.encoding_glyph_names[2] = "g2";
  font.encoding_glyph_names[3] = "f_i";
  font.encoding_unicode[3] = "fi";  // the reader keeps the Differences text
  std::vector<std::string> names = {".notdef", "g1", "uniE000", "g2", "f_i"};
  FontUnicodeMap map = BuildFontUnicodeMap(font, false, names, {});
  // U+E000 is a glyph name's and U+E001 a ToUnicode text's: code 1 gets U+E002.
  EXPECT_EQ(map.substitute_texts.at(1), "\xEE\x80\x82");
  EXPECT_EQ(map.glyphs_by_unicode.at(0xE002), 1);
  EXPECT_EQ(map.glyphs_by_unicode.at(0xE001), 3);
  // Two scalars: glyph and width, but no Unicode binding.
  EXPECT_EQ(map.glyphs_by_code.at(3), 4);
  EXPECT_TRUE(map.glyph_widths.count(4));
  EXPECT_FALSE(map.substitute_texts.count(3));
  for (const auto& [scalar, glyph] : map.glyphs_by_unicode) EXPECT_NE(glyph, 4) << scalar;
}

// A ToUnicode map that gives a control character for a glyph gives no
// character a reader reads: the glyph's name does, where it names one (and
// the glyph takes it, unless an earlier glyph holds it); a name that names
// nothing leaves a private-use code.
TEST(BuildFontUnicodeMapTest, ControlCharacterTextsReadAsTheGlyphsName) {
  struct Case {
    const char* name;
    std::string to_unicode;
    const char* text;      // what the code reads as
    std::uint32_t scalar;  // the scalar bound to the glyph, 0: none of its own
  };
  const Case cases[] = {{"space", "\t", " ", 0x20},
                        {"circlecopyrt", std::string(1, '\0'), "\xE2\x97\xAF", 0x25EF},
                        {"bullet", "\x1F", "\xE2\x80\xA2", 0x2022},
                        {"a.alt", "\x7F", "a", 0},
                        {"g417", "\x01", "\xEE\x80\x80", 0xE000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pdf::FontResource font;
    font.to_unicode["\x05"] = c.to_unicode;
    font.encoding_glyph_names[4] = "a";
    font.encoding_unicode[4] = "a";
    font.encoding_glyph_names[5] = c.name;
    const std::vector<std::string> names = {".notdef", "a", c.name};
    const FontUnicodeMap map = BuildFontUnicodeMap(font, false, names, {});
    const std::string text = map.named_texts.contains(5)        ? map.named_texts.at(5)
                             : map.substitute_texts.contains(5) ? map.substitute_texts.at(5)
                                                                : std::string("(none)");
    EXPECT_EQ(text, c.text);
    if (c.scalar != 0) {
      ASSERT_TRUE(map.glyphs_by_unicode.contains(c.scalar));
      EXPECT_EQ(map.glyphs_by_unicode.at(c.scalar), 2);
    }
    EXPECT_EQ(map.glyphs_by_unicode.at('a'), 1) << "the earlier glyph keeps a";
  }
}

TEST(BuildFontUnicodeMapTest, NotdefAndDuplicateNames) {
  pdf::FontResource font;
  std::vector<std::string> names = {"A", ".notdef", "B", "B"};
  std::map<std::uint8_t, std::string> builtin = {{65, "A"}, {66, "B"}, {67, ".notdef"}};
  FontUnicodeMap map = BuildFontUnicodeMap(font, false, names, builtin);
  EXPECT_FALSE(map.glyphs_by_code.count(65));  // glyph 0 never receives a code
  EXPECT_FALSE(map.glyphs_by_code.count(67));
  EXPECT_EQ(map.glyphs_by_code.at(66), 2);     // the lower of two glyphs named B
}

TEST(BuildFontUnicodeMapTest, ExplicitBaseEncodingNamesTheGlyphs) {
  pdf::FontResource font;
  font.base_encoding = pdf::MacRomanEncoding;
  std::vector<std::string> names = {".notdef", "Adieresis", "notequal"};
  FontUnicodeMap map = BuildFontUnicodeMap(font, true, names, {{0x80, "notequal"}});
  EXPECT_EQ(map.glyphs_by_code.at(0x80), 1);
  EXPECT_EQ(map.glyphs_by_unicode.at(0xC4), 1);
  EXPECT_EQ(map.glyphs_by_code.at(0xAD), 2);
  EXPECT_EQ(map.glyphs_by_unicode.at(0x2260), 2);
}

}  // namespace
}  // namespace nxpdf::fonts
