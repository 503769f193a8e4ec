/*
 * Checks the conversion of Type 3 fonts, whose glyphs are small content streams, into OpenType
 * programs. A single procedure first becomes a Type 2 charstring plus a contour of integer points,
 * and BuildType3Cff lays such charstrings out as a CFF font. ConvertType3Font then works in place
 * on a ContentResources: a font it can convert gets a word_program and a new family name, and one
 * it refuses keeps its old state. The tests of whole fonts read several of the results back
 * through FreeType to check character maps and advances.
 */
#include "fonts/type3_font.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fonts/cff_opentype.h"
#include "fonts/sfnt_directory.h"
#include "font_program_fixtures.h"

namespace nxpdf::fonts {
namespace {

using testing::Bytes;

// kind is 2 for a d1 procedure and 1 for d0. It is set apart from the content text, so a caller
// has to keep the two in step.
std::shared_ptr<pdf::Type3GlyphResource> Procedure(const std::string& content, std::int32_t kind = 2,
                                                   double wx = 0) {
  auto glyph = std::make_shared<pdf::Type3GlyphResource>();
  glyph->content.assign(content.begin(), content.end());
  glyph->metrics_operator = kind;
  glyph->x_advance = wx;
  return glyph;
}

// At 0.001 per unit, glyph space matches a 1000-unit em and coordinates come through unchanged.
pdf::Type3FontResource UnitFont() {
  pdf::Type3FontResource font;
  font.font_matrix = {0.001, 0, 0, 0.001, 0, 0};
  return font;
}

std::vector<std::pair<int, int>> Points(const TrueTypeContour& contour) {
  std::vector<std::pair<int, int>> out;
  for (const std::uint32_t p : contour) out.emplace_back(ContourPointX(p), ContourPointY(p));
  return out;
}

// The path is a right triangle with corners (0, 0), (500, 0) and (500, 700). The numbers before d1
// are the advance and the bounding box.
const char* kSquare = "500 0 0 0 500 700 d1 0 0 m 500 0 l 500 700 l h f";

// The charstring opens with the width 500 (1C 01 F4), then takes relative steps: 0 0 as the move,
// 500 0, 0 700, and -500 -700 back to the start. The closing line is written out, and the contour
// likewise repeats its first point.
TEST(ConvertType3GlyphTest, FilledPathBecomesCharStringAndContour) {
  const auto glyph = ConvertType3GlyphProcedure(*Procedure(kSquare), UnitFont(), 500);
  ASSERT_TRUE(glyph.valid);
  const Bytes expected = {0x1C, 0x01, 0xF4, 0x8B, 0x8B, 0x15, 0x1C, 0x01, 0xF4, 0x8B, 0x05, 0x8B, 0x1C,
                          0x02, 0xBC, 0x05, 0x1C, 0xFE, 0x0C, 0x1C, 0xFD, 0x44, 0x05, 0x0E};
  EXPECT_EQ(glyph.charstring, expected);
  ASSERT_EQ(glyph.contours.size(), 1u);
  EXPECT_EQ(Points(glyph.contours[0]), (std::vector<std::pair<int, int>>{{0, 0}, {500, 0}, {500, 700}, {0, 0}}));
  EXPECT_EQ(glyph.advance, 500);
}

TEST(ConvertType3GlyphTest, FlippedMatrixNegatesYAndFractionsUseFixedPoint) {
  auto font = UnitFont();
  font.font_matrix = {0.001, 0, 0, -0.001, 0, 0};
  const auto glyph = ConvertType3GlyphProcedure(*Procedure("500 0 0 0 500 700 d1 0 0 m 0 700 l 300 0 l f"), font,
                                                500.5);
  ASSERT_TRUE(glyph.valid);
  EXPECT_EQ(Points(glyph.contours[0]), (std::vector<std::pair<int, int>>{{0, 0}, {0, -700}, {300, 0}}));
  EXPECT_EQ(Bytes(glyph.charstring.begin(), glyph.charstring.begin() + 5), (Bytes{0xFF, 0x01, 0xF4, 0x80, 0x00}));
  EXPECT_EQ(glyph.advance, 501);
}

// The two outputs differ here: the charstring keeps the cubic curve, while the contour holds only
// points along it.
TEST(ConvertType3GlyphTest, CurvesAreFlattenedIntoTheContour) {
  const auto glyph =
      ConvertType3GlyphProcedure(*Procedure("600 0 0 0 600 600 d1 0 0 m 0 300 300 600 600 600 c 600 0 l h f"),
                                 UnitFont(), 600);
  ASSERT_TRUE(glyph.valid);
  const auto points = Points(glyph.contours[0]);
  EXPECT_GT(points.size(), 5u);
  EXPECT_EQ(points[1].first, 0);  // the first flattened step stays near the start tangent
  EXPECT_NE(std::find(points.begin(), points.end(), std::pair<int, int>{600, 600}), points.end());
  // 0 300 rrcurveto operands: 0 300, 300 300, 300 0, then operator 8
  const Bytes curve = {0x8B, 0x1C, 0x01, 0x2C, 0x1C, 0x01, 0x2C, 0x1C, 0x01, 0x2C, 0x1C, 0x01, 0x2C, 0x8B, 0x08};
  EXPECT_NE(std::search(glyph.charstring.begin(), glyph.charstring.end(), curve.begin(), curve.end()),
            glyph.charstring.end());
}

TEST(ConvertType3GlyphTest, AnythingButOneFilledPathIsRefused) {
  struct Case {
    const char* content;
    std::int32_t kind;
    std::array<double, 6> matrix;
  };
  const std::array<double, 6> unit = {0.001, 0, 0, 0.001, 0, 0};
  // The rows depart from one plain d1 path with a single f: d0, even-odd fill, re, q, cm, no
  // paint, stroke, a second path, an inline image, a leftover operand, a doubled or shifted
  // matrix, and a coordinate beyond the signed 16-bit range. The last two show that the bare f
  // allowed in a blank glyph may be neither repeated nor followed by a path.
  const Case cases[] = {
      {"500 0 d0 0 0 m 10 0 l 0 10 l h f", 1, unit},
      {"500 0 0 0 500 700 d1 0 0 m 10 0 l 0 10 l h f*", 2, unit},
      {"500 0 0 0 500 700 d1 0 0 10 10 re f", 2, unit},
      {"500 0 0 0 500 700 d1 q 0 0 m 10 0 l 0 10 l h f Q", 2, unit},
      {"500 0 0 0 500 700 d1 1 0 0 1 0 0 cm 0 0 m 10 0 l 0 10 l h f", 2, unit},
      {"500 0 0 0 500 700 d1 0 0 m 10 0 l 0 10 l", 2, unit},
      {"500 0 0 0 500 700 d1 0 0 m 10 0 l 0 10 l h S", 2, unit},
      {"500 0 0 0 500 700 d1 0 0 m 10 0 l 0 10 l h f 0 0 m 5 0 l 0 5 l h f", 2, unit},
      {"500 0 0 0 500 700 d1 BI /W 1 /H 1 ID x EI", 2, unit},
      {"500 0 0 0 500 700 d1 0 0 m 10 0 l 0 10 l h f 5", 2, unit},
      {"500 0 0 0 500 700 d1 0 0 m 10 0 l 0 10 l h f", 2, {0.002, 0, 0, 0.002, 0, 0}},
      {"500 0 0 0 500 700 d1 0 0 m 10 0 l 0 10 l h f", 2, {0.001, 0, 0, 0.001, 5, 0}},
      {"500 0 0 0 500 700 d1 0 0 m 40000 0 l 0 10 l h f", 2, unit},
      {"250 0 0 0 0 0 d1 f f", 2, unit},
      {"250 0 0 0 0 0 d1 f 0 0 m 10 0 l 0 10 l h f", 2, unit},
  };
  for (const Case& c : cases) {
    auto font = UnitFont();
    font.font_matrix = c.matrix;
    EXPECT_FALSE(ConvertType3GlyphProcedure(*Procedure(c.content, c.kind), font, 500).valid) << c.content;
  }
  // No path at all is a valid blank glyph, with or without one f. Its charstring is only the
  // width, 00FA = 250, and endchar.
  for (const char* space : {"250 0 0 0 0 0 d1", "250 0 0 0 0 0 d1 f"}) {
    const ConvertedType3Glyph glyph = ConvertType3GlyphProcedure(*Procedure(space), UnitFont(), 250);
    EXPECT_TRUE(glyph.valid) << space;
    EXPECT_EQ(glyph.charstring, (Bytes{0x1C, 0x00, 0xFA, 0x0E})) << space;  // 250 endchar
    EXPECT_TRUE(glyph.contours.empty()) << space;
  }
}

TEST(BuildType3CffTest, LaysOutTheProgramAndParses) {
  const Bytes cff = BuildType3Cff("PDFT3-1", {{0x1C, 0x03, 0xE8, 0x0E}, {0x8B, 0x0E}});
  // Top DICT: charset at 40 + Name INDEX (3 + 8 + 7 = 18) + String INDEX (3 + 8 + 2 = 13) = 71.
  const Bytes top_start = {0x1D, 0, 0, 0, 71, 0x0F};
  // Skips the 4-byte header, the 18-byte Name INDEX, and the 11 bytes of count, offset size and
  // two 4-byte offsets before the Top DICT data. 0x1D starts a five-byte integer, whose length is
  // the same whatever offset it holds; 0x0F is the charset operator.
  EXPECT_EQ(Bytes(cff.begin() + 4 + 18 + 11, cff.begin() + 4 + 18 + 17), top_start);
  EXPECT_EQ(Bytes(cff.begin() + 71, cff.begin() + 74), (Bytes{0, 0x01, 0x87}));  // format 0, SID 391
}

// Keys are raw code bytes, so the key A stands for code 65. With width 0 and no widths entry, the
// glyph's own wx decides the advance.
pdf::FontResource ToUnicodeFont(std::map<std::string, std::string> to_unicode, double width = 0) {
  pdf::FontResource font;
  font.family_name = "Glyphs";
  font.to_unicode = std::move(to_unicode);
  font.default_width = width;
  return font;
}

class ConvertType3FontTest : public ::testing::Test {
 protected:
  // The font and its glyph procedures go in under the same name, which ties them together for
  // ConvertType3Font.
  void AddFont(const std::string& name, pdf::FontResource font,
               std::map<std::uint32_t, std::shared_ptr<pdf::Type3GlyphResource>> glyphs) {
    auto type3 = std::make_shared<pdf::Type3FontResource>(UnitFont());
    type3->glyphs = std::move(glyphs);
    resources_.type3_fonts[name] = type3;
    resources_.fonts[name] = std::move(font);
  }
  pdf::ContentResources resources_;
};

TEST_F(ConvertType3FontTest, ConvertsToAnInstallableFontFreeTypeReads) {
  // A has wx 500 and no width in the font, while B has wx 0 and gets 300 from widths, so both
  // sources of an advance are covered.
  AddFont("F1", ToUnicodeFont({{"A", "A"}, {"B", "B"}}),
          {{'A', Procedure(kSquare, 2, 500)}, {'B', Procedure("300 0 0 0 300 300 d1 0 0 m 300 0 l 0 300 l h f")}});
  resources_.fonts["F1"].widths[66] = 300;
  ConvertType3Font(resources_);
  const pdf::FontResource& font = resources_.fonts["F1"];
  ASSERT_TRUE(font.word_program);
  EXPECT_TRUE(font.from_type3);
  EXPECT_EQ(font.family_name.rfind("PDF T3 ", 0), 0u);
  EXPECT_EQ(font.widths.at(65), 500);  // was 0: takes the glyph's own wx
  auto summary = ParseSfntTableDirectory(*font.word_program);
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->family_name, font.family_name);
  EXPECT_EQ(summary->glyph_count, 3);
  EXPECT_EQ(summary->fs_type, kWrappedFontFsType);  // editable embedding, not installable

  testing::FreeTypeTestFace face(*font.word_program);
  ASSERT_NE(face.face, nullptr);
  for (FT_UInt glyph = 0; glyph < 3; ++glyph) {
    EXPECT_EQ(FT_Load_Glyph(face.face, glyph, FT_LOAD_NO_SCALE), 0) << glyph;
  }
  const FT_UInt a = face.CharIndex('A');
  ASSERT_NE(a, 0u);
  EXPECT_EQ(face.Advance(a), 500);
  const auto points = face.Points(a);
  EXPECT_NE(std::find(points.begin(), points.end(), std::pair<long, long>{500, 700}), points.end());
  EXPECT_EQ(face.Advance(face.CharIndex('B')), 300);

  // The same glyphs give the same family again.
  pdf::ContentResources again;
  again.type3_fonts = resources_.type3_fonts;
  again.fonts["F1"] = ToUnicodeFont({{"A", "A"}, {"B", "B"}});
  again.fonts["F1"].widths[66] = 300;
  ConvertType3Font(again);
  EXPECT_EQ(again.fonts["F1"].family_name, font.family_name);
  EXPECT_EQ(*again.fonts["F1"].word_program, *font.word_program);
}

// A code must stand for one usable character. The text fi is two, and EF BF BD is U+FFFD, the
// replacement character.
TEST_F(ConvertType3FontTest, UnconvertibleToUnicodeLeavesTheFontAlone) {
  for (const char* text : {"fi", "\xEF\xBF\xBD"}) {
    pdf::ContentResources resources;
    auto type3 = std::make_shared<pdf::Type3FontResource>(UnitFont());
    type3->glyphs[65] = Procedure(kSquare);
    resources.type3_fonts["F"] = type3;
    resources.fonts["F"] = ToUnicodeFont({{"A", text}}, 500);
    ConvertType3Font(resources);
    EXPECT_FALSE(resources.fonts["F"].word_program) << text;
    EXPECT_EQ(resources.fonts["F"].family_name, "Glyphs");
  }
}

// Plotting tools write Type 3 fonts without ToUnicode whose /Differences
// name every glyph: the names give the text, as for any simple font, and
// become the converted font's ToUnicode map. A code whose name gives no
// character keeps the whole font as it was.
TEST_F(ConvertType3FontTest, WithoutToUnicodeTheGlyphNamesGiveTheText) {
  struct Case {
    const char* name;
    std::map<std::uint32_t, std::string> names_text;  // what the font reader made of /Differences
    bool converted;
  };
  const Case cases[] = {
      {"standard names", {{65, "A"}, {66, "\xE2\x88\x92"}}, true},  // /A /uni2212
      {"an unknown name", {{65, "A"}, {66, "\xEF\xBF\xBD"}}, false},
      {"a ligature name", {{65, "A"}, {66, "fi"}}, false},
  };
  for (const Case& c : cases) {
    pdf::ContentResources resources;
    auto type3 = std::make_shared<pdf::Type3FontResource>(UnitFont());
    type3->glyphs[65] = Procedure(kSquare);
    type3->glyphs[66] = Procedure("300 0 0 0 300 300 d1 0 0 m 300 0 l 0 300 l h f");
    resources.type3_fonts["F"] = type3;
    pdf::FontResource font = ToUnicodeFont({}, 500);
    font.encoding_unicode = c.names_text;
    font.encoding_unicode[67] = "C";  // a code without a glyph procedure is not read
    resources.fonts["F"] = font;
    ConvertType3Font(resources);
    const pdf::FontResource& out = resources.fonts["F"];
    ASSERT_EQ(static_cast<bool>(out.word_program), c.converted) << c.name;
    if (!c.converted) {
      EXPECT_TRUE(out.to_unicode.empty()) << c.name;
      EXPECT_EQ(out.family_name, "Glyphs") << c.name;
      continue;
    }
    // Code 66 is the key B and maps to the minus sign U+2212. Code 67 is absent because it has no
    // procedure.
    EXPECT_EQ(out.to_unicode, (std::map<std::string, std::string>{{"A", "A"}, {"B", "\xE2\x88\x92"}}));
    testing::FreeTypeTestFace face(*out.word_program);
    ASSERT_NE(face.face, nullptr);
    // The advance is the font's default width of 500, not the 300 in the procedure's d1 operands.
    EXPECT_EQ(face.Advance(face.CharIndex(0x2212)), 500);
    EXPECT_NE(face.CharIndex('A'), 0u);
  }
}

// Codes A and a both mean the character A, and a character can map to only one glyph. Separate
// procedures with equal outlines count as the same glyph; unequal ones leave the whole font
// unconverted.
TEST_F(ConvertType3FontTest, CodesOfOneScalarMustShareTheirGlyph) {
  AddFont("Same", ToUnicodeFont({{"A", "A"}, {"a", "A"}}, 500), {{'A', Procedure(kSquare)}, {'a', Procedure(kSquare)}});
  AddFont("Differ", ToUnicodeFont({{"A", "A"}, {"a", "A"}}, 500),
          {{'A', Procedure(kSquare)}, {'a', Procedure("500 0 0 0 500 700 d1 0 0 m 400 0 l 0 400 l h f")}});
  ConvertType3Font(resources_);
  EXPECT_TRUE(resources_.fonts["Same"].word_program);
  EXPECT_FALSE(resources_.fonts["Differ"].word_program);
}

// F1 and F2 draw A alike, so they end up with one program that also serves F2's B. F3 draws A
// differently and would clash on that character, so it gets its own program and family name.
TEST_F(ConvertType3FontTest, FontsOfOneStyleShareAProgramUnlessTheirGlyphsDisagree) {
  const char* other = "500 0 0 0 500 700 d1 0 0 m 400 0 l 0 400 l h f";
  AddFont("F1", ToUnicodeFont({{"A", "A"}}, 500), {{'A', Procedure(kSquare)}});
  AddFont("F2", ToUnicodeFont({{"A", "A"}, {"B", "B"}}, 500), {{'A', Procedure(kSquare)}, {'B', Procedure(other)}});
  AddFont("F3", ToUnicodeFont({{"A", "A"}}, 500), {{'A', Procedure(other)}});
  ConvertType3Font(resources_);
  ASSERT_TRUE(resources_.fonts["F1"].word_program && resources_.fonts["F2"].word_program &&
              resources_.fonts["F3"].word_program);
  EXPECT_EQ(resources_.fonts["F1"].word_program, resources_.fonts["F2"].word_program);
  EXPECT_NE(resources_.fonts["F1"].word_program, resources_.fonts["F3"].word_program);
  EXPECT_NE(resources_.fonts["F1"].family_name, resources_.fonts["F3"].family_name);
}

TEST_F(ConvertType3FontTest, KangxiRadicalAlsoAnswersItsIdeograph) {
  // U+2F00 is the Kangxi radical for the ideograph U+4E00, so the written font answers both codes
  // with one glyph. In Own the ideograph has a glyph of its own, which is kept instead of the
  // radical's.
  AddFont("R", ToUnicodeFont({{"A", "\xE2\xBC\x80"}}, 500), {{'A', Procedure(kSquare)}});  // U+2F00
  AddFont("Own", ToUnicodeFont({{"A", "\xE2\xBC\x80"}, {"B", "\xE4\xB8\x80"}}, 500),          // U+2F00, U+4E00
          {{'A', Procedure(kSquare)}, {'B', Procedure("500 0 0 0 500 700 d1 0 0 m 400 0 l 0 400 l h f")}});
  // In one style the two fonts agree on U+2F00 and could share a program, where U+4E00 would have
  // Own's glyph and the equality check on R would fail.
  resources_.fonts["Own"].bold = true;  // another style: its own program
  ConvertType3Font(resources_);
  ASSERT_TRUE(resources_.fonts["R"].word_program);
  testing::FreeTypeTestFace radical(*resources_.fonts["R"].word_program);
  EXPECT_NE(radical.CharIndex(0x2F00), 0u);
  EXPECT_EQ(radical.CharIndex(0x4E00), radical.CharIndex(0x2F00));
  ASSERT_TRUE(resources_.fonts["Own"].word_program);
  testing::FreeTypeTestFace own(*resources_.fonts["Own"].word_program);
  EXPECT_NE(own.CharIndex(0x4E00), own.CharIndex(0x2F00));
}

}  // namespace
}  // namespace nxpdf::fonts
