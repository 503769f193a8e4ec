/*
 * Checks the builder of one-character optical cell fonts. CellSource assembles a small TrueType
 * font in memory, the builder turns one scalar of it into a new font, and the result is read back
 * through the sfnt table reader and FreeType. The second test feeds in fonts and scalars that have
 * to be turned down and expects one shared code and message for the whole table of cases.
 */
#include "fonts/optical_cell.h"

#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "fonts/sfnt_directory.h"
#include "fonts/sfnt_table.h"
#include "sfnt_test_fonts.h"

namespace nxpdf::fonts {
namespace {

using testing::Bytes;

// Without explicit glyphs, glyph 0 is empty, glyph 1 is a rectangle over x 100..300 with advance
// 600, and glyph 2 is empty. Callers passing their own glyphs need at least three, since the
// mappings name glyphs 1 and 2.
Bytes CellSource(testing::TestFontOptions options = {}, std::vector<testing::TestGlyph> glyphs = {}) {
  if (glyphs.empty()) {
    glyphs = {{{}, 500}, {{{{100, 0}, {100, 700}, {300, 700}, {300, 0}}}, 600}, {{}, 250}};
  }
  return testing::BuildTrueTypeFont(glyphs, {{0x41, 1}, {0x1F600, 1}, {0x42, 2}}, options);
}

TEST(OpticalCellTest, BuildsThreeGlyphCellWithDoubledGlyph) {
  const Bytes source = CellSource();
  auto cell = BuildOpticalCellFont(source, 0x41);
  ASSERT_TRUE(cell.has_value()) << cell.message();
  EXPECT_DOUBLE_EQ(cell->advance_em, 0.6);
  ASSERT_EQ(cell->family.size(), 28u);
  EXPECT_EQ(cell->family.substr(0, 4), "PDFO");
  EXPECT_EQ(cell->family.find_first_not_of("0123456789abcdef", 4), std::string::npos);
  auto summary = ParseSfntTableDirectory(cell->program);
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->glyph_count, 3);
  EXPECT_EQ(summary->family_name, cell->family);
  // A whole sfnt file sums to this constant once head.checkSumAdjustment is right, so a byte
  // changed after that step would show here.
  EXPECT_EQ(ComputeSfntChecksum(cell->program), 0xB1B0AFBAu);
  auto hmtx = FindSfntTable(cell->program, "hmtx");
  ASSERT_TRUE(hmtx && *hmtx && (*hmtx)->size() == 12);
  // Glyph 1's record starts at byte 4. Its advance is 1000 and its left bearing of 100 has doubled
  // to 200.
  EXPECT_EQ(ReadBigEndian16(**hmtx, 4), 1000);
  EXPECT_EQ(ReadBigEndian16(**hmtx, 6), 200);

  testing::FreeTypeTestFace face(cell->program);
  ASSERT_NE(face.face, nullptr);
  EXPECT_EQ(face.CharIndex(0x41), 1u);
  EXPECT_EQ(face.CharIndex(0x20), 2u);
  EXPECT_EQ(face.Points(1), (std::vector<std::pair<long, long>>{{200, 0}, {200, 700}, {600, 700}, {600, 0}}));
  EXPECT_EQ(face.Advance(1), 1000);

  auto again = BuildOpticalCellFont(source, 0x41);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->program, cell->program);
  EXPECT_EQ(again->family, cell->family);

  auto supplementary = BuildOpticalCellFont(source, 0x1F600);
  ASSERT_TRUE(supplementary.has_value()) << supplementary.message();
  auto os2 = FindSfntTable(supplementary->program, "OS/2");
  // Byte 66 is usLastCharIndex, only 16 bits wide, so U+1F600 is stored as 0xFFFF.
  EXPECT_EQ(ReadBigEndian16(**os2, 66), 0xFFFF);
}

TEST(OpticalCellTest, RefusesEverythingButSimpleEditableGlyphs) {
  const std::string message = "Optical cell requires an editable, subsettable, instruction-free simple TrueType glyph";
  const Bytes source = CellSource();
  testing::TestFontOptions restricted;
  restricted.fs_type = 0x0004;  // preview & print: not editable
  testing::TestFontOptions with_fvar;
  with_fvar.extra_tables = {{"fvar", Bytes(16, 0)}};
  // The right edge at 600 doubles to 1200, past the cell's 1000-unit advance.
  const Bytes wide = CellSource({}, {{{}, 500}, {{{{100, 0}, {100, 700}, {600, 700}, {600, 0}}}, 600}, {{}, 250}});
  const Bytes negative = CellSource({}, {{{}, 500}, {{{{-10, 0}, {-10, 700}, {300, 700}, {300, 0}}}, 600}, {{}, 250}});
  Bytes instructions = CellSource();
  auto glyf = FindSfntTable(instructions, "glyf");
  const std::size_t at = static_cast<std::size_t>((*glyf)->data() - instructions.data());
  // Glyph 0 is empty, so glyph 1 opens the glyf table: 10 header bytes, 2 for its single contour
  // end, then the 16-bit instruction length, whose low byte is byte 13.
  instructions[at + 10 + 2 + 1] = 1;  // instruction length 1
  struct Case {
    const char* what;
    Bytes font;
    std::uint32_t scalar;
  };
  const Case cases[] = {
      {"space", source, 0x20},        {"control", source, 0x09},
      {"surrogate", source, 0xD800},  {"beyond Unicode", source, 0x110000},
      {"empty glyph", source, 0x42},  {"unmapped", source, 0x43},
      {"not editable", CellSource(restricted), 0x41},
      {"variable font", CellSource(with_fvar), 0x41},
      {"wider than the em when doubled", wide, 0x41},
      {"negative bearing", negative, 0x41},
      {"instructions", instructions, 0x41},
  };
  for (const Case& c : cases) {
    auto r = BuildOpticalCellFont(c.font, c.scalar);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.code(), core::Unsupported) << c.what;
    EXPECT_EQ(r.message(), message) << c.what;
  }
  const Bytes dejavu = testing::ReadFileBytes(testing::kDejaVuSans);
  if (!dejavu.empty()) {
    EXPECT_FALSE(BuildOpticalCellFont(dejavu, 0x41).has_value());  // hinted glyphs
  }
}

}  // namespace
}  // namespace nxpdf::fonts
