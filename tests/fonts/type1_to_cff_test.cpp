/*
 * Checks the conversion of Type 1 fonts to CFF from the bottom up: numbers, charstrings, INDEX
 * structures and the font writer, then whole programs through ConvertType1ToCff. The early tests
 * compare exact bytes, and several later ones read the result back with ParseCff. The last two
 * tests wrap the converted font as OpenType and compare its advances and outline boxes with what
 * FreeType reads from the Type 1 source. They skip when t1asm or the URW fonts are not installed,
 * so a run without failures may not have covered them.
 */
#include "fonts/type1_to_cff.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fonts/cff_parser.h"
#include "font_program_fixtures.h"
#include "type1_program_builder.h"
#include FT_OUTLINE_H

namespace nxpdf::fonts {
namespace {

using testing::Bytes;

// A failed encoding is recorded with EXPECT, so the calling test goes on and compares whatever
// bytes were appended.
Bytes Type2Number(double value) {
  Bytes out;
  EXPECT_TRUE(AppendType2Number(out, value).has_value()) << value;
  return out;
}

TEST(Type2NumberTest, EncodesTheDocumentedForms) {
  EXPECT_EQ(Type2Number(107), (Bytes{0xF6}));
  EXPECT_EQ(Type2Number(108), (Bytes{0xF7, 0x00}));
  EXPECT_EQ(Type2Number(1131), (Bytes{0xFA, 0xFF}));
  EXPECT_EQ(Type2Number(1132), (Bytes{0x1C, 0x04, 0x6C}));
  EXPECT_EQ(Type2Number(-108), (Bytes{0xFB, 0x00}));
  EXPECT_EQ(Type2Number(-1131), (Bytes{0xFE, 0xFF}));
  EXPECT_EQ(Type2Number(-32768), (Bytes{0x1C, 0x80, 0x00}));
  EXPECT_EQ(Type2Number(0.5), (Bytes{0xFF, 0x00, 0x00, 0x80, 0x00}));
  EXPECT_EQ(Type2Number(-107.00000005), (Bytes{0x20}));  // within 1e-7 of an integer

  // 32768 is the first integer past the signed 16-bit whole part. Its error code differs from that
  // of NaN, which counts as malformed input and not as a limit of the format.
  Bytes out;
  auto too_big = AppendType2Number(out, 32768);
  EXPECT_EQ(too_big.code(), core::Unsupported);
  EXPECT_EQ(too_big.message(), "Type 1 outline coordinate exceeds Type 2 fixed-point range");
  auto nan = AppendType2Number(out, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(nan.code(), core::MalformedPdf);
  EXPECT_EQ(nan.message(), "Type 1 outline produced a non-finite coordinate");
}

// Type 2 has no hsbw, so the width moves in front of the first operator's operands: F8 88 is 256 +
// 136 + 108 = 500, followed by 100 0 rmoveto. The side bearing is 0 here, so the move keeps its
// value.
TEST(EncodeType2CharStringTest, WritesMovesAndLinesRelativeWithTheWidthFirst) {
  // 0 500 hsbw 100 0 rmoveto 0 100 rlineto endchar
  const Bytes type1 = {0x8B, 0xF8, 0x88, 0x0D, 0xEF, 0x8B, 0x15, 0x8B, 0xEF, 0x05, 0x0E};
  Type1GlyphOutline outline;
  ASSERT_TRUE(InterpretType1CharString(type1, {}, outline, 0).has_value());
  auto encoded = EncodeType2CharString(outline);
  ASSERT_TRUE(encoded.has_value());
  EXPECT_EQ(*encoded, (Bytes{0xF8, 0x88, 0xEF, 0x8B, 0x15, 0x8B, 0xEF, 0x05, 0x0E}));
}

// An accented outline is written as the four-operand endchar with the width in front. The operands
// are the accent offset and the StandardEncoding codes of base and accent: 65 is A, and 194 is
// acute, encoded as F7 56 (86 + 108).
TEST(EncodeType2CharStringTest, AccentedOutlineBecomesEndcharWithCodes) {
  Type1GlyphOutline outline;
  outline.width_set = 1;
  outline.advance_width = 500;
  outline.accented = 1;
  outline.accent_offset_x = 260 - 10;
  outline.base_code = 65;
  outline.accent_code = 194;
  AddMoveTo(outline, 5, 5);  // a path drawn before seac is not written
  auto encoded = EncodeType2CharString(outline);
  ASSERT_TRUE(encoded.has_value());
  // 500 250 0 65 194 endchar
  EXPECT_EQ(*encoded, (Bytes{0xF8, 0x88, 0xF7, 0x8E, 0x8B, 0xCC, 0xF7, 0x56, 0x0E}));
}

// INDEX offsets count from 1 and there is one more offset than items, so items of 1 and 2 bytes
// give 1, 2, 4. An empty INDEX is just its two-byte count. The last offset, data size + 1, decides
// the offset size.
TEST(BuildCffIndexTest, PicksTheSmallestOffsetSize) {
  EXPECT_EQ(*BuildCffIndex({}), (Bytes{0, 0}));
  EXPECT_EQ(*BuildCffIndex({{7}, {8, 9}}), (Bytes{0, 2, 1, 1, 2, 4, 7, 8, 9}));
  auto wide = BuildCffIndex({Bytes(255, 1)});  // data size + 1 = 256 needs two bytes
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(Bytes(wide->begin(), wide->begin() + 7), (Bytes{0, 1, 2, 0, 1, 1, 0}));
}

// Bytes outside the kept set are dropped, not replaced. A name with nothing left becomes the
// fallback, and a long one is cut to 63 characters.
TEST(SanitizeCffFontNameTest, KeepsLettersDigitsAndHyphens) {
  EXPECT_EQ(SanitizeCffFontName("Times Roman,Bold"), "TimesRomanBold");
  EXPECT_EQ(SanitizeCffFontName("\xC3\xA9\xC3\xA8"), "ConvertedType1");
  EXPECT_EQ(SanitizeCffFontName(std::string(70, 'a')), std::string(63, 'a'));
}

TEST(WriteCffFontTest, NotdefOnlyFontHasFamilyStringAndEmptyCharset) {
  Type1FontInfo info;
  info.font_name = "Solo";
  info.family_name = "Solo Family";
  info.builtin_encoding = {{32, ".notdef"}, {65, "A"}};  // neither adds a supplement
  auto cff = WriteCffFont(info, {".notdef"}, {{".notdef", 0}}, {{0x8B, 0x0E}}, info.builtin_encoding);
  ASSERT_TRUE(cff.has_value());
  // header, Name INDEX "Solo", 61-byte Top DICT INDEX, String INDEX with the family alone
  const Bytes expected_head = {1, 0, 4, 4, 0, 1, 1, 1, 5, 'S', 'o', 'l', 'o'};
  EXPECT_EQ(Bytes(cff->begin(), cff->begin() + 13), expected_head);
  // The 4 header bytes and 9 bytes of Name INDEX make 13. The String INDEX then shows a last
  // offset of 12, one more than the 11 bytes of the family name.
  const std::size_t strings = 13 + 61;
  EXPECT_EQ(Bytes(cff->begin() + strings, cff->begin() + strings + 5), (Bytes{0, 1, 1, 1, 12}));
  // 5 covers the String INDEX count, offset size and offsets, 11 the family name, and 2 the empty
  // Global Subr INDEX. The charset is only a format byte, as glyph 0 is implied. The Private DICT
  // sets defaultWidthX and nominalWidthX to 0, so the widths in charstrings are plain values.
  const std::size_t charset = strings + 5 + 11 + 2;
  // charset 00, Encoding 80 00 00, CharStrings INDEX, Private DICT
  EXPECT_EQ(Bytes(cff->begin() + charset, cff->end()),
            (Bytes{0x00, 0x80, 0x00, 0x00, 0, 1, 1, 1, 3, 0x8B, 0x0E, 0x8B, 0x14, 0x8B, 0x15}));
  auto parsed = ParseCff(*cff);
  ASSERT_TRUE(parsed.has_value()) << parsed.message();
  EXPECT_EQ(parsed->family_name, "Solo Family");
  EXPECT_EQ(parsed->charset, (std::vector<std::uint32_t>{0}));
  EXPECT_TRUE(parsed->has_private_dict);
}

// Without any names, both the font name and the family name read back as the fallback.
TEST(WriteCffFontTest, NamelessFontUsesTheFallbackName) {
  Type1FontInfo info;
  auto cff = WriteCffFont(info, {".notdef"}, {{".notdef", 0}}, {{0x8B, 0x0E}}, {});
  ASSERT_TRUE(cff.has_value());
  auto parsed = ParseCff(*cff);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->font_name, "ConvertedType1");
  EXPECT_EQ(parsed->family_name, "ConvertedType1");
}

// Code 67 names a glyph absent from the index, so it is left out of the encoding instead of
// failing the write.
TEST(WriteCffFontTest, SupplementsMapCodesToGlyphsAndTooManyGlyphsOverflowTheSid) {
  Type1FontInfo info;
  info.font_name = "Enc";
  const std::vector<std::string> names = {".notdef", "A", "B"};
  auto cff = WriteCffFont(info, names, {{".notdef", 0}, {"A", 1}, {"B", 2}}, {{0x0E}, {0x0E}, {0x0E}},
                          {{65, "A"}, {66, "B"}, {67, "Missing"}});
  ASSERT_TRUE(cff.has_value());
  auto parsed = ParseCff(*cff);
  ASSERT_TRUE(parsed.has_value()) << parsed.message();
  EXPECT_EQ(parsed->glyph_names, names);
  EXPECT_EQ(parsed->glyph_names_by_code, (std::map<std::uint8_t, std::string>{{65, "A"}, {66, "B"}}));

  // Custom strings start at SID 391. The family string takes one and the 65145 g names the rest,
  // so the last SID is 391 + 65145 = 65536, one too many for 16 bits. Glyph indices end at 65145
  // and still fit.
  std::vector<std::string> many(65146);
  std::map<std::string, std::uint16_t> index;
  for (std::size_t i = 0; i < many.size(); ++i) {
    many[i] = i == 0 ? ".notdef" : "g" + std::to_string(i);
    index[many[i]] = static_cast<std::uint16_t>(i);
  }
  auto overflow = WriteCffFont(info, many, index, std::vector<Bytes>(many.size(), Bytes{0x0E}), {});
  EXPECT_EQ(overflow.code(), core::LimitExceeded);
  EXPECT_EQ(overflow.message(), "Generated CFF custom SID exceeds 16 bits");
}

class ConvertType1Test : public ::testing::Test {
 protected:
  static Bytes Program(const std::vector<testing::Type1Glyph>& glyphs) {
    testing::Type1ProgramParts parts;
    parts.glyphs = glyphs;
    return testing::BuildType1Program(parts);
  }
};

TEST_F(ConvertType1Test, NotdefMovesToGlyphZeroOrIsAdded) {
  const Bytes simple = {0x8B, 0xF8, 0x88, 0x0D, 0x0E};  // 0 500 hsbw endchar
  auto added = ConvertType1ToCff(Program({{"A", simple}, {"B", simple}}));
  ASSERT_TRUE(added.has_value()) << added.message();
  EXPECT_EQ(added->glyph_names, (std::vector<std::string>{".notdef", "A", "B"}));
  EXPECT_EQ(added->advance_widths, (std::vector<std::uint16_t>{0, 500, 500}));
  auto parsed = ParseCff(added->cff);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->glyph_names, added->glyph_names);

  // The .notdef at index 4 trades places with the glyph at 0, so A lands at 4 while B, C and D
  // stay put. In the case above there is nothing to swap, so a new .notdef goes in front and moves
  // each glyph up by one.
  auto swapped = ConvertType1ToCff(
      Program({{"A", simple}, {"B", simple}, {"C", simple}, {"D", simple}, {".notdef", simple}}));
  ASSERT_TRUE(swapped.has_value()) << swapped.message();
  EXPECT_EQ(swapped->glyph_names, (std::vector<std::string>{".notdef", "B", "C", "D", "A"}));
  EXPECT_EQ(swapped->glyph_index_by_name.at("A"), 4);
}

TEST_F(ConvertType1Test, AddedNotdefIsWidthZeroEndchar) {
  auto converted = ConvertType1ToCff(Program({{"A", {0x8B, 0xF8, 0x88, 0x0D, 0x0E}}}));
  ASSERT_TRUE(converted.has_value());
  // The CharStrings INDEX ends with the two glyphs 8B 0E and F8 88 0E, then the Private DICT.
  const Bytes tail = {0, 2, 1, 1, 3, 6, 0x8B, 0x0E, 0xF8, 0x88, 0x0E, 0x8B, 0x14, 0x8B, 0x15};
  ASSERT_GE(converted->cff.size(), tail.size());
  // Offsets 1, 3 and 6 frame a two-byte and a three-byte glyph: width 0 then endchar, and width
  // 500 then endchar. Matching up to end() also pins the Private DICT as the last thing in the
  // font.
  EXPECT_EQ(Bytes(converted->cff.end() - static_cast<std::ptrdiff_t>(tail.size()), converted->cff.end()), tail);
}

TEST_F(ConvertType1Test, GlyphFailuresNameTheGlyph) {
  struct Case {
    std::vector<testing::Type1Glyph> glyphs;
    int code;
    std::string message;
  };
  const Bytes ok = {0x8B, 0xF8, 0x88, 0x0D, 0x0E};
  // The message prefix tells which stage failed. Z fails in the interpreter on operator 2. Big
  // gets through it, as 0xFF in Type 1 starts a 32-bit integer, here 65536, and fails only when
  // that move has to be written as a Type 2 number.
  const Case cases[] = {
      {{{"A", ok}, {"A", ok}}, core::MalformedPdf, "Type 1 CharStrings contains an empty or duplicate glyph name"},
      {{{"A", {0x8B, 0xF8, 0x88, 0x0D}}}, core::MalformedPdf, "Type 1 glyph /A has no terminating endchar"},
      {{{"Z", {0x8B, 0x02}}},
       core::Unsupported,
       "Unable to convert Type 1 glyph /Z: Type 1 CharString uses an unsupported operator"},
      {{{"Big", {0x8B, 0xF8, 0x88, 0x0D, 0xFF, 0x00, 0x01, 0x00, 0x00, 0x8B, 0x15, 0x0E}}},
       core::Unsupported,
       "Unable to encode converted Type 1 glyph /Big: Type 1 outline coordinate exceeds Type 2 fixed-point range"},
  };
  for (const Case& c : cases) {
    auto result = ConvertType1ToCff(Program(c.glyphs));
    EXPECT_EQ(result.code(), c.code) << c.message;
    EXPECT_EQ(result.message(), c.message);
  }
}

// The t1asm-built font read back through FreeType twice: as the Type 1
// program itself and as the OpenType font written from it. Every glyph must
// load from the written font with the same advance and the same outline box.
TEST(ConvertType1FontFileTest, AssembledFontMatchesFreeTypeReadingOfTheOriginal) {
  // The same source text is assembled as PFB and as PFA. Both must convert to identical bytes, so
  // the container leaves no trace in the CFF.
  auto pfb = testing::AssembleType1(testing::kNxTestFontText, true, "nxtest");
  auto pfa = testing::AssembleType1(testing::kNxTestFontText, false, "nxtest");
  if (!pfb || !pfa) GTEST_SKIP() << "t1asm (t1utils) is not installed";
  auto from_pfb = ConvertType1ToCff(*pfb);
  ASSERT_TRUE(from_pfb.has_value()) << from_pfb.message();
  auto from_pfa = ConvertType1ToCff(*pfa);
  ASSERT_TRUE(from_pfa.has_value()) << from_pfa.message();
  EXPECT_EQ(from_pfb->cff, from_pfa->cff);
  EXPECT_EQ(ConvertType1ToCff(*pfb)->cff, from_pfb->cff);  // deterministic
  EXPECT_EQ(from_pfb->font_info.family_name, "Nx Test");
  EXPECT_EQ(from_pfb->glyph_names.front(), ".notdef");
  EXPECT_EQ(from_pfb->advance_widths[from_pfb->glyph_index_by_name.at("D")], 333);

  auto font = testing::WrapConvertedType1(*from_pfb);
  ASSERT_TRUE(font.has_value()) << font.message();
  testing::FreeTypeTestFace original(*pfb);
  testing::FreeTypeTestFace wrapped(*font);
  ASSERT_NE(original.face, nullptr);
  ASSERT_NE(wrapped.face, nullptr);
  // The loop index is the glyph id in the written font. The original may order its glyphs
  // otherwise, since .notdef can move, so the name links the two.
  for (std::size_t glyph = 0; glyph < from_pfb->glyph_names.size(); ++glyph) {
    const std::string& name = from_pfb->glyph_names[glyph];
    const FT_UInt source = FT_Get_Name_Index(original.face, name.c_str());
    auto expected = testing::LoadGlyphPoints(original.face, source);
    ASSERT_TRUE(expected.has_value()) << name;
    FT_BBox expected_box;
    FT_Outline_Get_CBox(&original.face->glyph->outline, &expected_box);
    const FT_Pos expected_advance = original.face->glyph->metrics.horiAdvance;
    auto actual = testing::LoadGlyphPoints(wrapped.face, static_cast<FT_UInt>(glyph));
    ASSERT_TRUE(actual.has_value()) << name;
    FT_BBox actual_box;
    FT_Outline_Get_CBox(&wrapped.face->glyph->outline, &actual_box);
    EXPECT_NEAR(wrapped.face->glyph->metrics.horiAdvance, expected_advance, 1) << name;
    EXPECT_NEAR(actual_box.xMin, expected_box.xMin, 1) << name;
    EXPECT_NEAR(actual_box.yMin, expected_box.yMin, 1) << name;
    EXPECT_NEAR(actual_box.xMax, expected_box.xMax, 1) << name;
    EXPECT_NEAR(actual_box.yMax, expected_box.yMax, 1) << name;
    EXPECT_EQ(actual->empty(), expected->empty()) << name;
  }
  // The composite carries both contours: A's three corners and the accent's.
  const FT_UInt aacute = wrapped.CharIndex(0xC1);
  ASSERT_NE(aacute, 0u);
  auto points = testing::LoadGlyphPoints(wrapped.face, aacute);
  ASSERT_TRUE(points.has_value());
  EXPECT_EQ(wrapped.face->glyph->outline.n_contours, 2);
  // seac 50 200 100: the accent (apex at 100, 700 on its own) moves by the
  // composite's side bearing 20 plus adx 200 minus asb 50, and up by 100.
  EXPECT_NE(std::find(points->begin(), points->end(), std::pair<long, long>{270, 800}), points->end());
}

// Real fonts: URW base-35 Type 1 programs, and the same families written as
// Type 1 again by fontforge (other subroutine, flex and hint-replacement
// habits). Every glyph loads from the written OpenType font.
TEST(ConvertType1FontFileTest, UrwAndFontforgeFontsLoadEveryGlyph) {
  const std::string urw = std::string(testing::kUrwType1Dir) + "NimbusRoman-Italic.t1";
  const Bytes program = testing::ReadFileBytes(urw);
  if (program.empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  std::vector<std::pair<std::string, Bytes>> inputs = {{"urw", program}};
  // Without fontforge the test runs on the URW font alone, but a tool that is present and writes
  // nothing is a failure, not a skip.
  if (testing::HaveTool("/usr/bin/fontforge")) {
    const auto out = testing::ScratchDir() / "ff-sans.pfb";
    const std::string source = std::string(testing::kUrwOpenTypeDir) + "NimbusSans-Bold.otf";
    // The single quotes keep the shell from expanding $1 and $2, which are the script's own
    // arguments: the source and output paths.
    const auto run = testing::RunCommand("/usr/bin/fontforge -quiet -lang=ff -c 'Open($1); Generate($2)' " + source +
                                         " " + out.string() + " 2>/dev/null");
    const Bytes generated = testing::ReadFileBytes(out.string());
    ASSERT_TRUE(run.ok && !generated.empty()) << "fontforge did not write " << out;
    inputs.emplace_back("fontforge", generated);
  }
  for (const auto& [label, bytes] : inputs) {
    auto converted = ConvertType1ToCff(bytes);
    ASSERT_TRUE(converted.has_value()) << label << ": " << converted.message();
    EXPECT_GT(converted->glyph_names.size(), 200u) << label;
    auto font = testing::WrapConvertedType1(*converted);
    ASSERT_TRUE(font.has_value()) << label << ": " << font.message();
    testing::FreeTypeTestFace original(bytes);
    testing::FreeTypeTestFace wrapped(*font);
    ASSERT_NE(wrapped.face, nullptr) << label;
    ASSERT_EQ(wrapped.face->num_glyphs, static_cast<FT_Long>(converted->glyph_names.size())) << label;
    std::size_t compared = 0;
    for (FT_UInt glyph = 0; glyph < converted->glyph_names.size(); ++glyph) {
      ASSERT_EQ(FT_Load_Glyph(wrapped.face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0)
          << label << " glyph " << converted->glyph_names[glyph];
      FT_BBox box;
      FT_Outline_Get_CBox(&wrapped.face->glyph->outline, &box);
      const FT_Pos advance = wrapped.face->glyph->metrics.horiAdvance;
      const FT_UInt source = FT_Get_Name_Index(original.face, converted->glyph_names[glyph].data());
      // A glyph that the original face cannot load is passed over without a message, but it leaves
      // compared short of the glyph count, so the check after the loop fails.
      if (original.face == nullptr || FT_Load_Glyph(original.face, source, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING)) continue;
      FT_BBox expected;
      FT_Outline_Get_CBox(&original.face->glyph->outline, &expected);
      EXPECT_NEAR(advance, original.face->glyph->metrics.horiAdvance, 1) << label << converted->glyph_names[glyph];
      EXPECT_NEAR(box.xMin, expected.xMin, 1) << label << " " << converted->glyph_names[glyph];
      EXPECT_NEAR(box.yMax, expected.yMax, 1) << label << " " << converted->glyph_names[glyph];
      ++compared;
    }
    EXPECT_EQ(compared, converted->glyph_names.size()) << label;
  }
}

}  // namespace
}  // namespace nxpdf::fonts
