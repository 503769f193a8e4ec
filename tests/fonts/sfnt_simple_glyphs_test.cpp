/*
 * Checks how the one-byte character codes of a simple PDF font become glyph ids. The helpers build
 * a font of blank glyphs with a chosen cmap and post table, so an expected id can be worked out
 * from the test itself. ResolveSfntSimpleGlyphs takes a list of requests and a preference, and the
 * tests compare the resulting map and the flags for the sources found or used. A code without a
 * glyph is left out of the map, but the call fails when no code resolves.
 */
#include "fonts/sfnt_simple_glyphs.h"

#include <gtest/gtest.h>

#include "fonts/sfnt_table.h"
#include "sfnt_test_fonts.h"

namespace nxpdf::fonts {
namespace {

using testing::Bytes;
using Pref = SfntSimpleCharmapPreference;

// A format 0 subtable is 6 bytes of header and 256 glyph ids, 262 in all. Codes absent from the
// map get glyph 0, the missing glyph.
Bytes MacFormat0(std::map<std::uint8_t, std::uint8_t> glyphs) {
  Bytes b;
  AppendBigEndian16(b, 0);
  AppendBigEndian16(b, 262);
  AppendBigEndian16(b, 0);
  for (int i = 0; i < 256; ++i) b.push_back(glyphs.count(static_cast<std::uint8_t>(i)) ? glyphs[static_cast<std::uint8_t>(i)] : 0);
  return b;
}

Bytes Font(std::optional<Bytes> cmap, std::uint16_t glyph_count = 6, std::optional<Bytes> post = std::nullopt) {
  std::vector<testing::TestGlyph> glyphs(glyph_count);
  testing::TestFontOptions options;
  options.cmap = cmap;
  options.post = post;
  // The 0x20 mapping matters just when no cmap is passed, since a given one replaces the generated
  // table.
  Bytes font = testing::BuildTrueTypeFont(glyphs, {{0x20, 1}}, options);
  return font;
}

// A post table naming glyphs 1.. with custom strings (glyph 0 is .notdef).
Bytes PostNames(const std::vector<std::string>& names) {
  std::vector<std::uint16_t> indices = {0};
  // Index 258 is the first custom string, so names[1] is written as 258, while names[0] is dropped
  // in favour of standard index 0. The list must hold at least that first entry.
  for (std::size_t i = 1; i < names.size(); ++i) indices.push_back(static_cast<std::uint16_t>(257 + i));
  return testing::PostTableV2Raw(indices, std::vector<std::string>(names.begin() + 1, names.end()));
}

SfntSimpleGlyphRequest Request(std::uint8_t code, std::optional<std::uint32_t> unicode = std::nullopt,
                               std::optional<std::uint8_t> mac = std::nullopt, std::string name = "") {
  SfntSimpleGlyphRequest r;
  r.code = code;
  r.unicode = unicode;
  r.mac_code = mac;
  r.glyph_name = std::move(name);
  return r;
}

TEST(SimpleGlyphsTest, SymbolSubtableUnderEveryPreference) {
  // Symbol fonts hold code c at 0xF000 + c, so code 0x41 finds 0xF041 and glyph 1. Preference 7 is
  // none of the three named below and must still give this result.
  const Bytes font = Font(testing::CmapTable({{{3, 0}, testing::Format4({{0xF041, 0xF041, static_cast<std::int16_t>(1 - 0xF041)}})}}));
  const SfntSimpleGlyphRequest requests[] = {Request(0x41, 0x41)};
  for (Pref p : {Pref::UnicodeMacSymbol, Pref::UnicodeSymbolMac, Pref::SymbolMacUnicode, static_cast<Pref>(7)}) {
    auto r = ResolveSfntSimpleGlyphs(font, requests, p);
    ASSERT_TRUE(r.has_value()) << r.message();
    EXPECT_EQ(r->glyphs, (std::map<std::uint8_t, std::uint16_t>{{0x41, 1}}));
    EXPECT_TRUE(r->has_symbol_subtable);
    EXPECT_FALSE(r->has_unicode_subtable);
    EXPECT_FALSE(r->used_post);
  }
}

TEST(SimpleGlyphsTest, PreferenceOrdersUnicodeAndMacintosh) {
  // Both subtables know 0x41 but give different glyphs, 2 for Macintosh and 1 for Unicode, which
  // reveals the order. 0x42 is in the Macintosh one alone, which reveals the fall-through to glyph
  // 3.
  const Bytes font = Font(testing::CmapTable({{{1, 0}, MacFormat0({{0x41, 2}, {0x42, 3}})},
                                              {{3, 1}, testing::Format4({{0x41, 0x41, static_cast<std::int16_t>(1 - 0x41)}})}}));
  const SfntSimpleGlyphRequest requests[] = {Request(0x41, 0x41, 0x41), Request(0x42, 0x42, 0x42)};
  auto r = ResolveSfntSimpleGlyphs(font, requests, Pref::UnicodeMacSymbol);
  ASSERT_TRUE(r.has_value()) << r.message();
  EXPECT_EQ(r->glyphs, (std::map<std::uint8_t, std::uint16_t>{{0x41, 1}, {0x42, 3}}));
  EXPECT_TRUE(r->has_mac_subtable);
  EXPECT_TRUE(r->has_unicode_subtable);
  r = ResolveSfntSimpleGlyphs(font, requests, Pref::SymbolMacUnicode);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->glyphs, (std::map<std::uint8_t, std::uint16_t>{{0x41, 2}, {0x42, 3}}));

  // A variation sequence keeps the request away from the Macintosh subtable.
  SfntSimpleGlyphRequest with_sequence = Request(0x42, 0x42, 0x42);
  // Without the sequence, code 0x42 would reach glyph 3 through mac_code. The font has no
  // variation data, so the code drops out while 0x41 still resolves.
  with_sequence.variation = VariationSequence{0x42, 0xFE00};
  const SfntSimpleGlyphRequest two[] = {Request(0x41, 0x41), with_sequence};
  r = ResolveSfntSimpleGlyphs(font, two, Pref::SymbolMacUnicode);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->glyphs, (std::map<std::uint8_t, std::uint16_t>{{0x41, 1}}));

  // The fallback scalar is tried last through the Unicode subtable.
  SfntSimpleGlyphRequest space = Request(0x20);
  space.fallback_unicode = 0x41;
  const SfntSimpleGlyphRequest only_fallback[] = {space};
  r = ResolveSfntSimpleGlyphs(font, only_fallback, Pref::UnicodeMacSymbol);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->glyphs, (std::map<std::uint8_t, std::uint16_t>{{0x20, 1}}));
}

TEST(SimpleGlyphsTest, PostNamesAndAmbiguousPostUnicode) {
  // Only a (3,1) subtable for U+0020; glyph names A (1), uni0041 (2), B (3).
  const Bytes font = Font(testing::CmapTable({{{3, 1}, testing::Format4({{0x20, 0x20, static_cast<std::int16_t>(5 - 0x20)}})}}),
                          6, PostNames({".notdef", "A", "uni0041", "B", "Bx", "space"}));
  const SfntSimpleGlyphRequest by_name[] = {Request(0x61, std::nullopt, std::nullopt, "A")};
  auto r = ResolveSfntSimpleGlyphs(font, by_name, Pref::UnicodeMacSymbol);
  ASSERT_TRUE(r.has_value()) << r.message();
  EXPECT_EQ(r->glyphs.at(0x61), 1);
  EXPECT_TRUE(r->used_post);
  EXPECT_FALSE(r->used_post_unicode);
  EXPECT_TRUE(r->has_post_glyph_names);

  const SfntSimpleGlyphRequest by_scalar[] = {Request(0x41, 0x41), Request(0x42, 0x42), Request(0x20, 0x20)};
  r = ResolveSfntSimpleGlyphs(font, by_scalar, Pref::UnicodeMacSymbol);
  ASSERT_TRUE(r.has_value()) << r.message();
  // A at glyph 1 and uni0041 at glyph 2 both stand for U+0041, so code 0x41 gets neither. B names
  // glyph 3, and Bx does not compete with it. 0x20 comes from the cmap.
  EXPECT_EQ(r->glyphs, (std::map<std::uint8_t, std::uint16_t>{{0x20, 5}, {0x42, 3}}));
  EXPECT_TRUE(r->met_ambiguous_post_unicode);
  EXPECT_TRUE(r->used_post_unicode);

  // One request is ambiguous and the other names glyph 0, which does not count as a mapping, so
  // the call fails instead of returning an empty map.
  const SfntSimpleGlyphRequest nothing[] = {Request(0x41, 0x41), Request(0x43, std::nullopt, std::nullopt, ".notdef")};
  r = ResolveSfntSimpleGlyphs(font, nothing, Pref::UnicodeMacSymbol);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.code(), core::Unsupported);
  EXPECT_EQ(r.message(), "Embedded simple TrueType font has no provable PDF character-code to glyph mapping");
}

TEST(SimpleGlyphsTest, RefusesCallerErrorsAndOutOfRangeGlyphs) {
  // With delta 0 a code is its own glyph id, and 0x60 glyphs make 0x5F the last valid one. The
  // first 0x60 requests stay within that; those below 0x20 have no mapping and are left out, which
  // leaves 64.
  const Bytes font = Font(testing::CmapTable({{{3, 1}, testing::Format4({{0x20, 0x7E, 0}})}}), 0x60);
  std::vector<SfntSimpleGlyphRequest> all;
  for (int c = 0; c < 256; ++c) all.push_back(Request(static_cast<std::uint8_t>(c), c));
  auto r = ResolveSfntSimpleGlyphs(font, std::span(all).first(0x60), Pref::UnicodeMacSymbol);
  ASSERT_TRUE(r.has_value()) << r.message();
  EXPECT_EQ(r->glyphs.size(), 0x60u - 0x20u);
  // This 257th request also repeats code 0, yet the error reported is the one about the number of
  // requests.
  all.push_back(Request(0));
  r = ResolveSfntSimpleGlyphs(font, all, Pref::UnicodeMacSymbol);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.code(), core::InvalidArgument);
  EXPECT_EQ(r.message(), "A simple PDF font cannot request more than 256 character codes");
  // 256 requests are accepted; the code 0x60 maps to glyph 0x60, not below the count.
  r = ResolveSfntSimpleGlyphs(font, std::span(all).first(256), Pref::UnicodeMacSymbol);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.code(), core::MalformedPdf);
  EXPECT_EQ(r.message(), "Embedded font cmap maps outside maxp.numGlyphs");

  const SfntSimpleGlyphRequest dup[] = {Request(0x41, 0x41), Request(0x41, 0x42)};
  r = ResolveSfntSimpleGlyphs(font, dup, Pref::UnicodeMacSymbol);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.message(), "Simple TrueType glyph requests contain a duplicate character code");
}

// The Word font catalogue's printable-ASCII check on real Latin fonts.
TEST(SimpleGlyphsTest, RealLatinFontsCoverPrintableAscii) {
  for (const char* path : {testing::kDejaVuSans, testing::kLiberationSans}) {
    const Bytes font = testing::ReadFileBytes(path);
    // A font that is not installed is skipped, so the test passes without checking anything on a
    // machine that has neither.
    if (font.empty()) continue;
    std::vector<SfntSimpleGlyphRequest> requests;
    for (int c = 32; c <= 126; ++c) requests.push_back(Request(static_cast<std::uint8_t>(c), c));
    auto r = ResolveSfntSimpleGlyphs(font, requests, Pref::UnicodeMacSymbol);
    ASSERT_TRUE(r.has_value()) << path << ": " << r.message();
    EXPECT_EQ(r->glyphs.size(), 95u) << path;
    EXPECT_TRUE(r->has_unicode_subtable);
    EXPECT_FALSE(r->has_symbol_subtable);
    EXPECT_FALSE(r->used_post);
  }
}

}  // namespace
}  // namespace nxpdf::fonts
