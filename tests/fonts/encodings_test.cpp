/*
 * Checks the four base encodings in both directions: the glyph name and the UTF-8 text of a code,
 * and the code that a scalar is found at. Name and text are separate answers: WinAnsi code 129 is
 * named "bullet" and still decodes to U+FFFD, while MacExpert code 60 has no name and decodes to
 * U+FFFD too. The case tables hold scalars as numbers, which U turns into the strings the decoder
 * returns. The last test covers the parser that splits a '|'-separated list into a name table.
 */
#include "fonts/encodings.h"

#include <gtest/gtest.h>

#include <string>

#include "base/unicode.h"

namespace nxpdf::fonts {
namespace {

using pdf::MacExpertEncoding;
using pdf::MacRomanEncoding;
using pdf::StandardEncoding;
using pdf::WinAnsiEncoding;

std::string U(std::uint32_t scalar) { return core::EncodeUtf8CodePoint(scalar); }

TEST(EncodingsTest, ParsesOnlyTheFourExactNames) {
  EXPECT_EQ(ParseBaseEncodingName("WinAnsiEncoding"), WinAnsiEncoding);
  EXPECT_EQ(ParseBaseEncodingName("StandardEncoding"), StandardEncoding);
  EXPECT_EQ(ParseBaseEncodingName("MacRomanEncoding"), MacRomanEncoding);
  EXPECT_EQ(ParseBaseEncodingName("MacExpertEncoding"), MacExpertEncoding);
  // A shortened name and a change of case both give nullopt; neither falls back to a default
  // encoding.
  EXPECT_EQ(ParseBaseEncodingName("Standard"), std::nullopt);
  EXPECT_EQ(ParseBaseEncodingName("winansiencoding"), std::nullopt);
}

TEST(EncodingsTest, GlyphNamesOfTheFourTables) {
  struct Case {
    // An int, so that a failure prints 128 and not a raw character; the cast to a byte waits until
    // the call.
    int code;
    BaseEncoding encoding;
    const char* name;  // nullptr: no glyph
  } cases[] = {
      {31, WinAnsiEncoding, nullptr},     {31, MacExpertEncoding, nullptr}, {32, WinAnsiEncoding, "space"},
      {32, StandardEncoding, "space"},    {32, MacRomanEncoding, "space"},  {32, MacExpertEncoding, "space"},
      {39, StandardEncoding, "quoteright"}, {96, StandardEncoding, "quoteleft"}, {128, StandardEncoding, nullptr},
      {245, StandardEncoding, "dotlessi"}, {39, WinAnsiEncoding, "quotesingle"}, {96, WinAnsiEncoding, "grave"},
      {127, WinAnsiEncoding, "bullet"},    {128, WinAnsiEncoding, "Euro"},      {129, WinAnsiEncoding, "bullet"},
      {157, WinAnsiEncoding, "bullet"},    {160, WinAnsiEncoding, "space"},     {173, WinAnsiEncoding, "hyphen"},
      {255, WinAnsiEncoding, "ydieresis"}, {127, MacRomanEncoding, nullptr},    {202, MacRomanEncoding, "space"},
      {219, MacRomanEncoding, "currency"}, {240, MacRomanEncoding, "apple"},    {173, MacRomanEncoding, "notequal"},
      {189, MacRomanEncoding, "Omega"},    {33, MacExpertEncoding, "exclamsmall"}, {48, MacExpertEncoding, "zerooldstyle"},
      {60, MacExpertEncoding, nullptr},    {251, MacExpertEncoding, "Ringsmall"}, {190, MacExpertEncoding, "AEsmall"},
  };
  for (const auto& c : cases) {
    auto name = LookupEncodingGlyphName(static_cast<std::uint8_t>(c.code), c.encoding);
    // The null marker has to be sorted out first: building a string_view from a null pointer is
    // undefined behaviour.
    if (c.name) {
      EXPECT_EQ(name, std::optional<std::string_view>(c.name)) << c.code << " in " << int(c.encoding);
    } else {
      EXPECT_EQ(name, std::nullopt) << c.code << " in " << int(c.encoding);
    }
  }
  // An encoding value outside the four tables gives nullopt, even for code 65, which MacRoman has
  // as "A".
  EXPECT_EQ(LookupEncodingGlyphName(65, static_cast<BaseEncoding>(4)), std::nullopt);
}

// Text does not simply follow the glyph name. WinAnsi 0xA0 is named "space" but keeps U+00A0,
// while MacRoman 0xCA, also "space", gives U+0020. Line feed passes through in WinAnsi and
// MacRoman but is U+FFFD in Standard.
TEST(EncodingsTest, DecodesCodes) {
  struct Case {
    int code;
    BaseEncoding encoding;
    std::uint32_t scalar;
  } cases[] = {
      {0x80, WinAnsiEncoding, 0x20AC}, {0x81, WinAnsiEncoding, 0xFFFD}, {0x9D, WinAnsiEncoding, 0xFFFD},
      {0x92, WinAnsiEncoding, 0x2019}, {0xA0, WinAnsiEncoding, 0xA0},   {0xAD, WinAnsiEncoding, 0xAD},
      {0x7F, WinAnsiEncoding, 0x7F},   {0x0A, WinAnsiEncoding, 0x0A},   {39, StandardEncoding, 0x2019},
      {96, StandardEncoding, 0x2018},  {169, StandardEncoding, 0x27},   {127, StandardEncoding, 0xFFFD},
      {32, StandardEncoding, 0x20},    {10, StandardEncoding, 0xFFFD},  {164, StandardEncoding, 0x2044},
      {174, StandardEncoding, 0xFB01}, {245, StandardEncoding, 0x131},  {0xCA, MacRomanEncoding, 0x20},
      {0x0A, MacRomanEncoding, 0x0A},  {0x80, MacRomanEncoding, 0xC4},  {0xDB, MacRomanEncoding, 0xA4},
      {48, MacExpertEncoding, 0x30},   {60, MacExpertEncoding, 0xFFFD}, {97, MacExpertEncoding, 0x41},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeBaseEncodingCode(static_cast<std::uint8_t>(c.code), c.encoding), U(c.scalar))
        << c.code << " in " << int(c.encoding);
  }
  // The decoder returns a plain string, so an unknown encoding shows up as U+FFFD where the name
  // lookup gives nullopt.
  EXPECT_EQ(DecodeBaseEncodingCode(65, static_cast<BaseEncoding>(9)), U(0xFFFD));
}

// The fifteen Mac OS Roman glyphs that the MacRoman column leaves out keep
// their text (Adobe Glyph List values of their names) instead of U+FFFD.
TEST(EncodingsTest, MacRomanAdditionsDecodeThroughTheirGlyphNames) {
  // Two values are easy to "correct" by mistake: Omega at 189 is U+2126, the ohm sign, not Greek
  // U+03A9, and the apple at 240 is the private-use U+F8FF.
  struct Case {
    int code;
    std::uint32_t scalar;
  } cases[] = {{173, 0x2260}, {176, 0x221E}, {178, 0x2264}, {179, 0x2265}, {182, 0x2202},
               {183, 0x2211}, {184, 0x220F}, {185, 0x03C0}, {186, 0x222B}, {189, 0x2126},
               {195, 0x221A}, {197, 0x2248}, {198, 0x2206}, {215, 0x25CA}, {240, 0xF8FF}};
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeBaseEncodingCode(static_cast<std::uint8_t>(c.code), MacRomanEncoding), U(c.scalar)) << c.code;
  }
}

TEST(EncodingsTest, FindsTheLowestCode) {
  EXPECT_EQ(FindBaseEncodingCode(0x2019, StandardEncoding), 39);
  EXPECT_EQ(FindBaseEncodingCode(0x41, MacRomanEncoding), 65);
  // U+FFFD is searched like any other scalar, so it finds the first code without text. In WinAnsi
  // that is 0x81, because 0x7F and 0x0A decode to themselves.
  EXPECT_EQ(FindBaseEncodingCode(0xFFFD, WinAnsiEncoding), 0x81);
  // Code 0 is a real result here; callers must tell it from nullopt, not test it for zero.
  EXPECT_EQ(FindBaseEncodingCode(0xFFFD, StandardEncoding), 0);
  EXPECT_EQ(FindBaseEncodingCode(0x20AC, WinAnsiEncoding), 0x80);
  EXPECT_EQ(FindBaseEncodingCode(0x4E00, WinAnsiEncoding), std::nullopt);
}

TEST(EncodingsTest, GlyphNameTableNeedsExactly224Fields) {
  // 223 separators enclose 224 fields, as many as there are codes from 32 to 255. The two edits
  // below fill only the first and the last, so an offset by one would show at either end.
  std::string list(223, '|');  // 224 empty fields
  list.insert(0, "first");
  list += "last";
  GlyphNameTable table = BuildGlyphNameTable(list);
  EXPECT_EQ(table[0], "first");
  EXPECT_EQ(table[223], "last");
  EXPECT_EQ(table[1], "");
  // 222 separators make 223 fields and 224 make 225, one too few and one too many.
  for (std::size_t separators : {222u, 224u}) {
    std::string other = std::string("a").append(separators, '|').append("b");
    GlyphNameTable empty = BuildGlyphNameTable(other);
    // A wrong count empties the whole table, including field 0, which would have been "a"; no
    // partly filled table comes back.
    for (auto name : empty) EXPECT_TRUE(name.empty()) << separators;
  }
}

}  // namespace
}  // namespace nxpdf::fonts
