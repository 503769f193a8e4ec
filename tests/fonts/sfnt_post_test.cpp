/*
 * Checks how glyph names are read from a post table and how a font is given a Unicode cmap. The
 * first two tests wrap a hand-built post table in a small program with maxp and compare the
 * name-to-glyph map or the exact refusal message. The others convert a three-glyph font and read
 * the result back through the project's own table readers, and for the symbol font through
 * FreeType as well. Message texts are compared literally, so rewording one in the library breaks a
 * test.
 */
#include "fonts/sfnt_post.h"

#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "fonts/sfnt_directory.h"
#include "fonts/sfnt_table.h"
#include "fonts/sfnt_unicode_cmap.h"
#include "sfnt_test_fonts.h"

namespace nxpdf::fonts {
namespace {

using testing::Bytes;

Bytes PostV2(const std::vector<std::uint16_t>& indices, const std::vector<std::string>& strings) {
  return testing::PostTableV2Raw(indices, strings);
}

// After the 32-byte header and the 16-bit count comes one signed byte per glyph. Added to the
// glyph's own id, it gives the index in the standard Macintosh order.
Bytes Post25(const std::vector<std::int8_t>& offsets) {
  Bytes b;
  AppendBigEndian32(b, 0x00025000);
  for (int i = 0; i < 7; ++i) AppendBigEndian32(b, 0);
  AppendBigEndian16(b, static_cast<std::uint32_t>(offsets.size()));
  for (std::int8_t o : offsets) b.push_back(static_cast<std::uint8_t>(o));
  return b;
}

Bytes ProgramWithPost(const Bytes& post, std::uint16_t glyphs = 10) {
  return testing::BuildProgram({{"maxp", testing::MaxpTable(glyphs)}, {"post", post}});
}

TEST(PostGlyphNamesTest, ReadsVersions) {
  Bytes v1;
  AppendBigEndian32(v1, 0x00010000);
  v1.resize(32, 0);
  auto names = ReadPostGlyphNames(ProgramWithPost(v1), 5);
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(names->size(), 5u);
  EXPECT_EQ(names->at("space"), 3);
  EXPECT_EQ(StandardMacGlyphName(257), "dcroat");
  EXPECT_EQ(StandardMacGlyphName(36), "A");

  // Indices up to 257 read no strings, whatever follows.
  names = ReadPostGlyphNames(ProgramWithPost(PostV2({0, 36, 68}, {"bad-name"})), 10);
  ASSERT_TRUE(names.has_value()) << names.message();
  EXPECT_EQ(names->at("A"), 1);
  EXPECT_EQ(names->at("a"), 2);
  // Custom names, a duplicate keeps the lower glyph id, unused strings ignored.
  names = ReadPostGlyphNames(ProgramWithPost(PostV2({0, 259, 258, 68, 258}, {"a", "uni0041", "x-y"})), 10);
  ASSERT_TRUE(names.has_value()) << names.message();
  // Indices from 258 on select string index - 258, so glyph 1 (259) is uni0041 and glyph 2 (258)
  // is a. Glyphs 3 (standard 68) and 4 (258) are also called a and lose to glyph 2. Nothing
  // selects x-y, so its hyphen is not refused here.
  EXPECT_EQ(names->at("a"), 2);
  EXPECT_EQ(names->at("uni0041"), 1);
  EXPECT_EQ(names->size(), 3u);

  names = ReadPostGlyphNames(ProgramWithPost(Post25({0, 35, -3, 100})), 10);
  ASSERT_TRUE(names.has_value()) << names.message();
  EXPECT_EQ(names->at(".notdef"), 0);
  EXPECT_EQ(names->at("A"), 1);  // 1 + 35
  EXPECT_EQ(names->at(std::string(StandardMacGlyphName(103))), 3);
  EXPECT_EQ(names->size(), 3u);  // glyph 2 points below 0 and stays unnamed
}

TEST(PostGlyphNamesTest, RefusesDefects) {
  struct Case {
    Bytes post;
    std::uint16_t glyphs;
    const char* message;
  };
  Bytes v2_short = PostV2({}, {});
  // An empty version 2 table has 34 bytes, so 33 cuts into the glyph count at offset 32 while the
  // common header stays whole.
  v2_short.resize(33);
  const Case cases[] = {
      {Bytes(31, 0), 10, "Embedded font post table is truncated"},
      {v2_short, 10, "Embedded font format 2 post table is truncated"},
      {PostV2({0, 1, 2}, {}), 2, "Embedded font format 2 post glyph count is invalid"},
      {PostV2({0, 258}, {}), 10, "Embedded font format 2 post strings are truncated"},
      {PostV2({0, 258}, {"x-y"}), 10, "Embedded font format 2 post string is not ASCII glyph-name data"},
      {PostV2({0, 258}, {std::string(64, 'a')}), 10, "Embedded font format 2 post string is invalid"},
      {Post25({0, 0, 0}), 2, "Embedded font format 2.5 post glyph count is invalid"},
  };
  for (const Case& c : cases) {
    auto r = ReadPostGlyphNames(ProgramWithPost(c.post, c.glyphs), c.glyphs);
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.code(), core::MalformedPdf);
    EXPECT_EQ(r.message(), c.message);
  }
  auto none = ReadPostGlyphNames(testing::BuildProgram({{"maxp", testing::MaxpTable(3)}}), 3);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

// ---- Unicode cmap replacement ----

Bytes SymbolFont(bool symbol, std::uint16_t os2_version = 4) {
  std::vector<testing::TestGlyph> glyphs = {{}, testing::Square(100, 0, 500, 700), testing::Square(50, 0, 450, 500)};
  testing::TestFontOptions options;
  // The delta wraps modulo 65536: 1 - 0xF041 is stored as 0x0FC0, and 0xF041 + 0x0FC0 = 0x10001
  // leaves glyph 1; 0xF042 gives 2. The non-symbol font keeps these private-use codes under record
  // (3,1).
  options.cmap = testing::CmapTable({{{3, static_cast<std::uint16_t>(symbol ? 0 : 1)},
                                      testing::Format4({{0xF041, 0xF042, static_cast<std::int16_t>(1 - 0xF041)}})}});
  testing::Os2Fields os2;
  os2.version = os2_version;
  os2.code_page1 = 0x80000000u;
  options.os2 = os2;
  return testing::BuildTrueTypeFont(glyphs, {}, options);
}

// Returns an empty string and leaves *glyph untouched when there is no face or no family name, so
// callers set *glyph first. The name is copied into the result before the face goes away.
std::string FreeTypeFamily(const Bytes& font, FT_ULong probe, FT_UInt* glyph) {
  testing::FreeTypeTestFace face(font);
  if (face.face == nullptr || face.face->family_name == nullptr) return "";
  *glyph = face.CharIndex(probe);
  return face.face->family_name;
}

TEST(SymbolToUnicodeTest, SymbolFontGetsUnicodeCmapAndDerivedIdentity) {
  const Bytes font = SymbolFont(true);
  const UnicodeGlyphMap map = {{0x41, 1}, {0x42, 2}};
  auto out = ConvertSymbolFontToUnicode(font, map);
  ASSERT_TRUE(out.has_value()) << out.message();
  // An SFNT file whose head checkSumAdjustment is right sums to this constant as a whole.
  EXPECT_EQ(ComputeSfntChecksum(*out), 0xB1B0AFBAu);
  auto summary = ParseSfntTableDirectory(*out);
  ASSERT_TRUE(summary.has_value());
  ASSERT_EQ(summary->family_name.size(), 28u);
  EXPECT_EQ(summary->family_name.substr(0, 4), "PDFU");
  EXPECT_EQ(summary->family_name.find_first_not_of("0123456789ABCDEF", 4), std::string::npos);
  // A second run must give identical bytes, so the derived family name has to follow from the
  // input alone.
  auto again = ConvertSymbolFontToUnicode(font, map);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *out);

  auto os2 = FindSfntTable(*out, "OS/2");
  ASSERT_TRUE(os2.has_value() && os2->has_value());
  // The symbol bit, 31, has given way to bit 0, Latin 1. The first and last character fields now
  // span the mapped scalars instead of the builder's 0x20 and 0x7E.
  EXPECT_EQ(ReadBigEndian32(**os2, 78), 1u);
  EXPECT_EQ(ReadBigEndian16(**os2, 64), 0x41);
  EXPECT_EQ(ReadBigEndian16(**os2, 66), 0x42);

  FT_UInt glyph = 0;
  EXPECT_EQ(FreeTypeFamily(*out, 'B', &glyph), summary->family_name);
  EXPECT_EQ(glyph, 2u);
}

TEST(SymbolToUnicodeTest, UnicodeFontKeepsNamesAndVersion0KeepsCodePages) {
  const Bytes font = SymbolFont(false, 0);
  auto out = ConvertSymbolFontToUnicode(font, UnicodeGlyphMap{{0x41, 1}});
  ASSERT_TRUE(out.has_value()) << out.message();
  EXPECT_EQ(ParseSfntTableDirectory(*out)->family_name, "Test Sans");
  auto os2 = FindSfntTable(*out, "OS/2");
  // The code page fields belong to OS/2 version 1 and later. The builder writes 96 bytes even for
  // version 0, so offset 78 exists and can show that it was left alone.
  EXPECT_EQ(ReadBigEndian32(**os2, 78), 0x80000000u);

  auto bad = ConvertSymbolFontToUnicode(font, UnicodeGlyphMap{{0x41, 9}});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.message(), "OpenType Unicode cmap references an invalid scalar or GID");
  Bytes no_head = testing::BuildProgram({{"maxp", testing::MaxpTable(3)}});
  bad = ConvertSymbolFontToUnicode(no_head, UnicodeGlyphMap{{0x41, 1}});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.message(), "Embedded font has no head table");
  Bytes no_glyphs = testing::BuildProgram({{"head", testing::HeadTable()}});
  bad = ConvertSymbolFontToUnicode(no_glyphs, UnicodeGlyphMap{{0x41, 1}});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.message(), "Embedded font has no usable maxp glyph count");
}

}  // namespace
}  // namespace nxpdf::fonts
