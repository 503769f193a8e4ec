/*
 * Builds small synthetic TrueType fonts in memory, runs three edits on them and reads the results
 * back: adding a blank glyph for the space, emptying zero-filled glyph records and adjusting the
 * OS/2 code page bits. Results are checked at fixed table offsets, and the blank glyph also
 * through FreeType as an independent reader. When there is nothing to change, the input comes back
 * byte for byte. After a change, the checksum adjustment in head must make the whole file sum to
 * 0xB1B0AFBA again.
 */
#include "fonts/sfnt_glyph_edits.h"

#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "fonts/sfnt_directory.h"
#include "fonts/sfnt_table.h"
#include "sfnt_test_fonts.h"

namespace nxpdf::fonts {
namespace {

using testing::Bytes;

using Face = testing::FreeTypeTestFace;
using testing::TableBytes;

// Glyph 0 is empty with advance 500; glyph 1 is a box from (50, 0) to (450, 700) with advance 520.
// The next free glyph ID is therefore 2.
std::vector<testing::TestGlyph> TwoGlyphs() { return {{{}, 500}, testing::Square(50, 0, 450, 700, 520)}; }

TEST(BlankGlyphTest, AddsEmptySpaceGlyphThatFreeTypeMaps) {
  const Bytes font = testing::BuildTrueTypeFont(TwoGlyphs(), {{0x41, 1}});
  auto out = ExtendFontWithBlankGlyph(font, {{0x41, 1}}, 250);
  ASSERT_TRUE(out.has_value()) << out.message();
  EXPECT_EQ(ComputeSfntChecksum(*out), 0xB1B0AFBAu);
  auto summary = ParseSfntTableDirectory(*out);
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->glyph_count, 3);
  Face face(*out);
  ASSERT_NE(face.face, nullptr);
  EXPECT_EQ(face.CharIndex(' '), 2u);
  EXPECT_EQ(face.CharIndex('A'), 1u);
  EXPECT_EQ(face.Advance(2), 250);
  EXPECT_EQ(face.Advance(1), 520);
  EXPECT_EQ(ReadBigEndian16(TableBytes(*out, "OS/2"), 64), 0x20);

  // Already mapped: the input comes back byte for byte.
  auto same = ExtendFontWithBlankGlyph(font, {{0x20, 1}}, 250);
  // The font's own cmap has only 0x41, so it is the map argument that tells the function the space
  // is present.
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(*same, font);
  // Embedding forbidden.
  testing::TestFontOptions restricted;
  restricted.fs_type = 0x0002;
  // The map already has the space, yet the call fails: the embedding permission is checked before
  // the shortcut that returns the input.
  auto refused = ExtendFontWithBlankGlyph(testing::BuildTrueTypeFont(TwoGlyphs(), {{0x41, 1}}, restricted), {{0x20, 1}}, 250);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.code(), core::Unsupported);
  EXPECT_EQ(refused.message(), "Font permissions forbid blank glyph extension");
}

TEST(BlankGlyphTest, MetricsPostVerticalAndVariationTablesAreExtended) {
  // Two long metrics for three glyphs, the third glyph's side bearing missing
  // (it is empty); post v2 names only two glyphs; vhea/vmtx present; the old
  // cmap carries a format 14 subtable.
  std::vector<testing::TestGlyph> glyphs = {{{}, 500}, testing::Square(50, 0, 450, 700, 520), {{}, 0}};
  testing::TestFontOptions options;
  CmapMappings old_mappings;
  old_mappings.unicode = {{0x41, 1}, {0x42, 2}};
  old_mappings.variations = {{{0x41, 0xFE00}, 2}};
  options.cmap = BuildOpenTypeCmap(old_mappings, 3).value();
  Bytes vhea = testing::HheaTable(500, -500, 0, 1);
  Bytes vmtx;
  AppendBigEndian16(vmtx, 1000);
  AppendBigEndian16(vmtx, 0);
  AppendBigEndian32(vmtx, 0);  // top side bearings of glyphs 1 and 2
  options.extra_tables = {{"vhea", vhea}, {"vmtx", vmtx}};
  options.post = testing::PostTableV2({".notdef", "A"}, {{".notdef", 0}, {"A", 36}});
  Bytes font = testing::BuildTrueTypeFont(glyphs, old_mappings.unicode, options);
  // Two long metrics, and no side bearing for the third (empty) glyph.
  font = testing::PatchTable(font, "hhea", [](Bytes& hhea) { WriteBigEndian16(hhea, 34, 2); });
  // Two records of 4 bytes remain; a full table would have 2 more bytes for the side bearing of
  // glyph 2.
  font = testing::PatchTable(font, "hmtx", [](Bytes& hmtx) { hmtx.resize(8); });

  auto out = ExtendFontWithBlankGlyph(font, old_mappings.unicode, 300);
  ASSERT_TRUE(out.has_value()) << out.message();
  const Bytes hhea = TableBytes(*out, "hhea"), hmtx = TableBytes(*out, "hmtx");
  // All four glyphs now have long metrics, 4 × 4 = 16 bytes, since the new advance of 300 differs
  // from the 520 that trailing glyphs would otherwise inherit.
  EXPECT_EQ(ReadBigEndian16(hhea, 34), 4);
  ASSERT_EQ(hmtx.size(), 16u);
  EXPECT_EQ(ReadBigEndian16(hmtx, 8), 520);  // glyph 2 inherits the last long advance
  EXPECT_EQ(ReadBigEndian16(hmtx, 10), 0);
  EXPECT_EQ(ReadBigEndian16(hmtx, 12), 300);
  const Bytes new_vmtx = TableBytes(*out, "vmtx");
  ASSERT_EQ(new_vmtx.size(), 16u);
  EXPECT_EQ(ReadBigEndian16(new_vmtx, 12), 1000);
  EXPECT_EQ(ReadBigEndian16(new_vmtx, 14), 0);
  const Bytes post = TableBytes(*out, "post");
  // A version 2 post table has its glyph count at byte 32 and one name index per glyph from byte
  // 34. The unnamed glyph 2 gets 0 (.notdef), and glyph 3 gets 3, the standard Macintosh index of
  // space.
  EXPECT_EQ(ReadBigEndian16(post, 32), 4);
  EXPECT_EQ(ReadBigEndian16(post, 34 + 4), 0);
  EXPECT_EQ(ReadBigEndian16(post, 34 + 6), 3);

  Face face(*out);
  ASSERT_NE(face.face, nullptr);
  EXPECT_EQ(FT_Face_GetCharVariantIndex(face.face, 0x41, 0xFE00), 2u);
  EXPECT_EQ(face.CharIndex(' '), 3u);
  const Bytes cmap = TableBytes(*out, "cmap");
  EXPECT_EQ(ReadBigEndian16(cmap, 2), 3);
  EXPECT_EQ(ReadBigEndian32(cmap, 4), 0x00000005u);  // the (0,5) record sorts first
}

TEST(BlankGlyphTest, GlyphIdLimit) {
  // The new glyph would take the old count as its ID. With 65535 glyphs the new count, 65536, no
  // longer fits the 16-bit field in maxp. These fonts lack glyf and metrics, so the limit must be
  // tested before those tables are missed.
  for (std::uint16_t count : {std::uint16_t{0}, std::uint16_t{65535}}) {
    Bytes font = testing::BuildProgram({{"head", testing::HeadTable()}, {"maxp", testing::MaxpTable(count)}});
    auto r = ExtendFontWithBlankGlyph(font, {}, 200);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.code(), core::LimitExceeded);
    EXPECT_EQ(r.message(), "No glyph ID available for a blank space");
  }
  Bytes missing_glyf = testing::BuildProgram({{"head", testing::HeadTable()}, {"maxp", testing::MaxpTable(3)}});
  auto r = ExtendFontWithBlankGlyph(missing_glyf, {}, 200);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.message(), "Invalid TrueType metrics for blank glyph extension");
  Bytes twice = testing::BuildProgram({{"maxp", testing::MaxpTable(3)}, {"maxp", testing::MaxpTable(3)}});
  r = ExtendFontWithBlankGlyph(twice, {}, 200);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.message(), "Duplicate SFNT table");
}

// Joins the records unchanged into glyf and writes a matching loca, so a test controls the exact
// bytes of each glyph. Short loca stores offsets divided by two, so records must then have even
// length.
Bytes RawGlyphFont(const std::vector<Bytes>& records, bool short_loca = false) {
  Bytes glyf, loca;
  for (const Bytes& r : records) {
    short_loca ? AppendBigEndian16(loca, static_cast<std::uint32_t>(glyf.size() / 2))
               : AppendBigEndian32(loca, static_cast<std::uint32_t>(glyf.size()));
    glyf.insert(glyf.end(), r.begin(), r.end());
  }
  short_loca ? AppendBigEndian16(loca, static_cast<std::uint32_t>(glyf.size() / 2))
             : AppendBigEndian32(loca, static_cast<std::uint32_t>(glyf.size()));
  testing::HeadFields head;
  head.index_to_loc_format = short_loca ? 0 : 1;
  Bytes hmtx(4 * records.size(), 0);
  return testing::BuildProgram({{"glyf", glyf},
                                {"head", testing::HeadTable(head)},
                                {"hhea", testing::HheaTable(800, -200, 0, static_cast<std::uint16_t>(records.size()))},
                                {"hmtx", hmtx},
                                {"loca", loca},
                                {"maxp", testing::MaxpTable(static_cast<std::uint16_t>(records.size()))}});
}

TEST(EmptyGlyphRecordsTest, OnlyTenZeroByteRecordsBecomeEmpty) {
  Bytes one_nonzero(10, 0);
  one_nonzero[9] = 1;
  for (bool short_loca : {false, true}) {
    // The two all-zero 10-byte records go; the one with a set byte and the 12-byte one stay, so
    // glyf is 10 + 12 = 22 bytes. Glyph 2 spans 0 to 10, glyph 3 spans 10 to 22, and glyph 4
    // starts and ends at 22.
    const Bytes font = RawGlyphFont({Bytes{}, Bytes(10, 0), one_nonzero, Bytes(12, 0), Bytes(10, 0)}, short_loca);
    auto out = RemoveEmptyGlyphRecords(font);
    ASSERT_TRUE(out.has_value()) << out.message();
    EXPECT_EQ(TableBytes(*out, "glyf").size(), 22u);
    const Bytes loca = TableBytes(*out, "loca");
    std::vector<std::uint32_t> offsets;
    for (int i = 0; i <= 5; ++i) offsets.push_back(short_loca ? 2u * ReadBigEndian16(loca, 2 * i) : ReadBigEndian32(loca, 4 * i));
    EXPECT_EQ(offsets, (std::vector<std::uint32_t>{0, 0, 0, 10, 22, 22}));
    EXPECT_EQ(ComputeSfntChecksum(*out), 0xB1B0AFBAu);
  }
  const Bytes clean = RawGlyphFont({Bytes{}, one_nonzero});
  auto same = RemoveEmptyGlyphRecords(clean);
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(*same, clean);

  // indexToLocFormat at byte 50 of head may be 0 or 1; with 2 the width of the loca entries is
  // undefined.
  const Bytes bad_format =
      testing::PatchTable(RawGlyphFont({Bytes(10, 0)}), "head", [](Bytes& head) { WriteBigEndian16(head, 50, 2); });
  auto r = RemoveEmptyGlyphRecords(bad_format);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.message(), "Invalid TrueType glyph location format");
}

TEST(CodePageTest, RangesFromCjkCoverage) {
  UnicodeGlyphMap ascii;
  for (std::uint32_t c = 0x20; c <= 0x7E; ++c) ascii[c] = 1;
  struct Case {
    UnicodeGlyphMap map;
    std::uint32_t current, want;
  };
  // Bit 0 is Latin 1, 17 Japanese, 18 Simplified Chinese, 19 Korean, 20 Traditional Chinese and 21
  // Johab. Kana, Hangul and Bopomofo settle the language here. Han alone does not, so the current
  // bits decide: 0x00300000 keeps bit 20, while 0x00060000 and 0 give bit 18. A character mapped
  // to glyph 0 does not count as covered.
  const Case cases[] = {
      {{}, 0x00100000, 0x00000001},
      {{{0x3042, 1}, {0x4E00, 2}}, 0, 0x00020001},
      {{{0xAC00, 1}, {0x4E00, 2}}, 0, 0x00080001},
      {{{0x3105, 1}}, 0, 0x00100001},
      {{{0x31A0, 1}}, 0, 0x00100001},
      {{{0x4E00, 1}}, 0x00100000, 0x00100001},
      {{{0x4E00, 1}}, 0x00300000, 0x00100001},
      {{{0x4E00, 1}}, 0x00060000, 0x00040001},
      {{{0x4E00, 1}}, 0, 0x00040001},
      {{{0x4E00, 0}, {0x41, 1}}, 0x00100000, 0x00000001},
  };
  for (const Case& c : cases) EXPECT_EQ(ComputeCodePageRange1(c.map, c.current), c.want) << std::hex << c.want;
  EXPECT_EQ(SelectCjkCharset(0x00060000), 134);
  EXPECT_EQ(SelectCjkCharset(0x00200000), 130);
  EXPECT_FALSE(SelectCjkCharset(0x00000001).has_value());

  testing::TestFontOptions options;
  testing::Os2Fields os2;
  os2.code_page1 = 0x00100000;
  options.os2 = os2;
  const Bytes font = testing::BuildTrueTypeFont(TwoGlyphs(), {{0x41, 1}}, options);
  auto unchanged = AdjustOs2CodePageRanges(font, ascii);
  ASSERT_TRUE(unchanged.has_value());
  EXPECT_EQ(*unchanged, font);
  auto han = AdjustOs2CodePageRanges(font, {{0x4E00, 1}});
  ASSERT_TRUE(han.has_value());
  EXPECT_EQ(ReadBigEndian32(TableBytes(*han, "OS/2"), 78), 0x00100001u);
  EXPECT_EQ(ComputeSfntChecksum(*han), 0xB1B0AFBAu);
  // OS/2 version 0 ends before the code page fields, so there is nothing to adjust and the font is
  // returned as it was.
  os2.version = 0;
  options.os2 = os2;
  const Bytes version0 = testing::BuildTrueTypeFont(TwoGlyphs(), {{0x41, 1}}, options);
  auto kept = AdjustOs2CodePageRanges(version0, {{0x4E00, 1}});
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(*kept, version0);
}

}  // namespace
}  // namespace nxpdf::fonts
