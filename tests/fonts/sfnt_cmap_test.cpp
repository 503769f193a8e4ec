/*
 * Tests reading and writing of the cmap table, which maps characters to glyphs. Small builders lay
 * out subtables byte by byte, and tables of cases run them through the lookups, comparing a glyph,
 * no mapping or an exact error. The generation tests go the other way: mappings become a cmap that
 * is checked at fixed byte offsets, then read back through the same lookups and through FreeType.
 * The last test compares lookups with FreeType on installed fonts and skips a font whose file
 * yields no bytes.
 */
#include "fonts/sfnt_cmap.h"

#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <random>

#include "fonts/sfnt_directory.h"
#include "fonts/sfnt_table.h"
#include "sfnt_test_fonts.h"

namespace nxpdf::fonts {
namespace {

using testing::Bytes;
using testing::Put16;
using testing::Put32;

// Expected outcome of one lookup: a glyph, "not mapped" (0), or an error.
struct Outcome {
  // Zero doubles as "not mapped", so Glyph(0) would mean the same as NotMapped().
  std::uint16_t glyph = 0;
  core::ErrorCode code = core::Internal;  // read only when message is set
  const char* message = nullptr;
};
Outcome Glyph(std::uint16_t g) { return {g}; }
Outcome NotMapped() { return {}; }
Outcome Error(const char* message, core::ErrorCode code = core::MalformedPdf) { return {0, code, message}; }

// A lookup has three results: an error, a value holding no glyph, or a value holding a glyph. The
// ASSERT macros return from this helper only, so a failing case does not stop the caller's loop
// over the remaining ones.
void ExpectOutcome(const GlyphLookup& r, const Outcome& want, const std::string& what) {
  if (want.message) {
    ASSERT_FALSE(r.has_value()) << what;
    EXPECT_EQ(r.code(), want.code) << what;
    EXPECT_EQ(r.message(), want.message) << what;
    return;
  }
  ASSERT_TRUE(r.has_value()) << what << ": " << r.message();
  if (want.glyph == 0) {
    EXPECT_FALSE(r->has_value()) << what;
  } else {
    ASSERT_TRUE(r->has_value()) << what;
    EXPECT_EQ(**r, want.glyph) << what;
  }
}

// The body is 262 bytes (6 of header and 256 glyph bytes) whatever length is passed. Format0(261)
// therefore tests the declared length, not a short buffer.
Bytes Format0(std::uint16_t length) {
  Bytes b;
  Put16(b, 0);
  Put16(b, length);
  Put16(b, 0);
  for (int i = 0; i < 256; ++i) b.push_back(static_cast<std::uint8_t>(i == 0x41 ? 9 : 0));
  return b;
}

// The 6-byte header and 256 two-byte keys put subheader 0 at 518, subheader 1 at 526 and the glyph
// array at 534. A key is the subheader index times 8. An idRangeOffset counts from its own
// position, which is 524 for subheader 0.
Bytes Format2() {
  // High byte 0x81 selects subheader 1 (key 8) covering low bytes 0x40..0x41.
  Bytes b;
  Put16(b, 2);
  Put16(b, 0);
  Put16(b, 0);
  for (int i = 0; i < 256; ++i) Put16(b, i == 0x81 ? 8 : 0);
  // Subheader 0: firstCode 0x20, entryCount 2; subheader 1: firstCode 0x40, 2 entries, idDelta 5.
  Put16(b, 0x20), Put16(b, 2), Put16(b, 0), Put16(b, 2 + 8);  // array at 524 + 0 + 10 = 534
  Put16(b, 0x40), Put16(b, 2), Put16(b, 5), Put16(b, 2 + 4);  // array at 524 + 8 + 6 = 538
  Put16(b, 11), Put16(b, 12);  // 534: codes 0x20, 0x21
  // idDelta is added to nonzero entries only: 20 + 5 gives 25, while the 0 stays unmapped instead
  // of becoming glyph 5.
  Put16(b, 20), Put16(b, 0);   // 538: 0x8140 → 25, 0x8141 → not mapped
  // The length can be filled in only now that all parts are appended; here it is 542.
  WriteBigEndian16(b, 2, static_cast<std::uint32_t>(b.size()));
  return b;
}

Bytes Format6() {
  Bytes b;
  // Length 16 is 10 header bytes plus three glyph entries, for codes 0x30 to 0x32.
  Put16(b, 6), Put16(b, 16), Put16(b, 0), Put16(b, 0x30), Put16(b, 3);
  Put16(b, 4), Put16(b, 0), Put16(b, 6);
  return b;
}

Bytes Format8() {
  Bytes b;
  Put16(b, 8), Put16(b, 0), Put32(b, 0), Put32(b, 0);
  // One bit per 16-bit value, 65536 / 8 = 8192 bytes, most significant bit first. A set bit says
  // that the value is the first half of a 32-bit code. For 0xD83D this is byte 0x1B07 with mask
  // 0x80 >> 5 = 0x04.
  Bytes is32(8192, 0);
  const std::uint32_t high = 0xD83D;
  is32[high / 8] |= static_cast<std::uint8_t>(0x80 >> (high % 8));
  b.insert(b.end(), is32.begin(), is32.end());
  Put32(b, 2);
  Put32(b, 0x41), Put32(b, 0x42), Put32(b, 7);
  // Groups hold a supplementary character as its surrogate pair packed into 32 bits, not as the
  // scalar, so a lookup of 0x1F600 has to be converted to 0xD83DDE00 to match.
  const std::uint32_t pair = (0xD83Du << 16) | 0xDE00;  // U+1F600
  Put32(b, pair), Put32(b, pair), Put32(b, 30);
  WriteBigEndian32(b, 4, static_cast<std::uint32_t>(b.size()));
  return b;
}

Bytes Format10() {
  Bytes b;
  // Length 24 is 20 header bytes plus two glyph entries, for U+10000 and U+10001.
  Put16(b, 10), Put16(b, 0), Put32(b, 24), Put32(b, 0), Put32(b, 0x10000), Put32(b, 2);
  Put16(b, 40), Put16(b, 41);
  return b;
}

TEST(CmapLookupTest, FormatsAndTheirDefects) {
  Bytes f4 = testing::Format4({{0x41, 0x43, -0x40}});
  Bytes f4_bad_order = testing::Format4({{0x50, 0x55, 0}, {0x41, 0x43, 0}});
  // Both segments end at 0x43. Equal ends are accepted, unlike the decreasing ends above.
  Bytes f4_same_end = testing::Format4({{0x41, 0x43, 0}, {0x43, 0x43, 5}});
  Bytes f4_range = testing::Format4({{0x41, 0x43, 0}, {0x60, 0x61, 0}});
  // With the closing 0xFFFF segment there are three segments, so idRangeOffset starts at 16 + 6 *
  // 3 = 34 and the second entry is at 36. The first segment is untouched and must still resolve
  // 0x42.
  WriteBigEndian16(f4_range, 16 + 6 * 3 + 2, 200);  // second segment's idRangeOffset past the end
  Bytes f4_odd = f4;
  // Byte 6 holds twice the segment count, so an odd value cannot be right.
  WriteBigEndian16(f4_odd, 6, 3);
  Bytes f2_bad_key = Format2();
  // This breaks the key of high byte 5 with a value that is no multiple of 8. The lookup of 0x21
  // does not need that key, so the error shows that keys are checked beyond the one in use.
  WriteBigEndian16(f2_bad_key, 6 + 2 * 5, 3);
  // The first group starts at glyph 70000, which does not fit 16 bits. The error belongs to
  // lookups that land there; 0x20001 in the second group still gives 5 + 1 = 6.
  Bytes f12 = testing::Format12({{0x10000, 0x10010, 70000}, {0x20000, 0x20001, 5}});
  // The groups share code 0x200. The case asks for 0x250, which lies in the second group alone,
  // and still expects an error.
  Bytes f12_overlap = testing::Format12({{0x100, 0x200, 1}, {0x200, 0x300, 1}});
  // Format 13 has the group layout of format 12 but gives the whole range one glyph, so 0x9FFF
  // yields 5 with no offset added.
  Bytes f13 = testing::Format12({{0x4E00, 0x9FFF, 5}}, 13);
  Bytes f8 = Format8();
  Bytes f6 = Format6();
  Bytes short_f6 = f6;
  WriteBigEndian16(short_f6, 8, 100);
  Bytes format3 = {0, 3, 0, 8, 0, 0, 0, 0};
  Bytes long_declared = f6;
  WriteBigEndian16(long_declared, 2, 400);

  struct Case {
    const char* what;
    Bytes subtable;
    std::uint32_t code;
    Outcome want;
  };
  const Case cases[] = {
      {"format 0 hit", Format0(262), 0x41, Glyph(9)},
      {"format 0 zero", Format0(262), 0x42, NotMapped()},
      {"format 0 above 255", Format0(262), 0x141, NotMapped()},
      {"format 0 short", Format0(261), 0, Error("Embedded font format 0 cmap is truncated")},
      {"format 2 one byte", Format2(), 0x21, Glyph(12)},
      {"format 2 two bytes", Format2(), 0x8140, Glyph(25)},
      {"format 2 zero entry", Format2(), 0x8141, NotMapped()},
      {"format 2 outside range", Format2(), 0x8142, NotMapped()},
      {"format 2 supplementary", Format2(), 0x1F600, NotMapped()},
      {"format 2 bad key", f2_bad_key, 0x21, Error("Embedded font format 2 cmap has an invalid subheader key")},
      {"format 4 hit", f4, 0x42, Glyph(2)},
      {"format 4 U+FFFF maps to 0", f4, 0xFFFF, NotMapped()},
      {"format 4 supplementary", f4, 0x1F600, NotMapped()},
      {"format 4 decreasing ends", f4_bad_order, 0x42, Error("Embedded font format 4 cmap segments are invalid")},
      {"format 4 equal ends", f4_same_end, 0x42, Glyph(0x42)},
      {"format 4 range offset ok segment", f4_range, 0x42, Glyph(0x42)},
      {"format 4 range offset past end", f4_range, 0x60, Error("Embedded font format 4 cmap glyph array is truncated")},
      {"format 4 odd segment count", f4_odd, 0x42, Error("Embedded font format 4 cmap segment count is invalid")},
      {"format 6 hit", f6, 0x32, Glyph(6)},
      {"format 6 zero entry", f6, 0x31, NotMapped()},
      {"format 6 outside", f6, 0x33, NotMapped()},
      {"format 6 short array", short_f6, 0x30, Error("Embedded font format 6 cmap glyph array is truncated")},
      {"format 8 16-bit", f8, 0x42, Glyph(8)},
      {"format 8 32-bit", f8, 0x1F600, Glyph(30)},
      {"format 8 is32 half alone", f8, 0xD83D, NotMapped()},
      {"format 8 surrogate", f8, 0xDE00, NotMapped()},
      {"format 10 hit", Format10(), 0x10001, Glyph(41)},
      {"format 10 outside", Format10(), 0x10002, NotMapped()},
      {"format 12 glyph above 65535", f12, 0x10000, Error("Embedded font cmap contains a glyph index above 65535")},
      {"format 12 second group", f12, 0x20001, Glyph(6)},
      {"format 12 overlap", f12_overlap, 0x250, Error("Embedded font grouped cmap ranges are invalid")},
      {"format 13 range", f13, 0x9FFF, Glyph(5)},
      {"format 13 below", f13, 0x4DFF, NotMapped()},
      {"format 3", format3, 0x41, Error("Embedded font uses an unsupported cmap format", core::Unsupported)},
      {"declared length beyond span", long_declared, 0x30, Error("Embedded font cmap subtable length is invalid")},
      {"three bytes", Bytes{0, 4, 0}, 0x41, Error("Embedded font cmap subtable is truncated")},
      {"format 12 in 6 bytes", Bytes{0, 12, 0, 0, 0, 0}, 0x41, Error("Embedded font cmap subtable is truncated")},
  };
  for (const Case& c : cases) ExpectOutcome(LookupCmapGlyph(c.subtable, c.code), c.want, c.what);

  // Format 0 maps 0x41 to glyph 9. With 9 glyphs the valid indices end at 8, so the bounded lookup
  // fails; with 10 it succeeds.
  ExpectOutcome(LookupBoundedCmapGlyph(9, Format0(262), 0x41), Error("Embedded font cmap maps outside maxp.numGlyphs"),
                "bounded");
  ExpectOutcome(LookupBoundedCmapGlyph(10, Format0(262), 0x41), Glyph(9), "bounded ok");
}

TEST(CmapLookupTest, EncodingRecordsAndSelection) {
  Bytes f14 = {0, 14, 0, 0, 0, 10, 0, 0, 0, 0};
  // Two records carry (3, 1), the first of them with a format 14 subtable, which holds variation
  // sequences and cannot serve as a character map. The order of the preferences decides, not the
  // order of the records: (3, 10) wins although it is listed third.
  Bytes cmap = testing::CmapTable({{{3, 1}, f14}, {{3, 1}, testing::Format4({{0x41, 0x41, 0}})},
                                   {{3, 10}, testing::Format12({{0x41, 0x41, 3}})}, {{0, 5}, f14}});
  auto records = ParseCmapEncodingRecords(cmap);
  ASSERT_TRUE(records.has_value());
  ASSERT_EQ(records->size(), 4u);
  const std::pair<std::uint16_t, std::uint16_t> prefs[] = {{3, 10}, {3, 1}};
  auto chosen = SelectCmapSubtable(*records, prefs);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(ReadBigEndian16(*chosen, 0), 12);
  const std::pair<std::uint16_t, std::uint16_t> only31[] = {{3, 1}};
  chosen = SelectCmapSubtable(*records, only31);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(ReadBigEndian16(*chosen, 0), 4);  // the format 14 record is skipped
  auto variations = FindVariationSubtable(*records);
  ASSERT_TRUE(variations.has_value());
  // Records 0 and 3 hold identical bytes, so only the address can tell that the one under (0, 5)
  // was chosen.
  EXPECT_EQ(variations->data(), (*records)[3].subtable.data());

  struct Bad {
    Bytes table;
    const char* message;
  };
  Bytes bad_offset = cmap;
  // Byte 8 is the first record's offset. Pointing it at the last byte leaves too little for even
  // the 16-bit format number.
  WriteBigEndian32(bad_offset, 8, static_cast<std::uint32_t>(cmap.size() - 1));
  const Bad bad[] = {{{0, 0, 0}, "Embedded font cmap header is invalid"},
                     {{0, 1, 0, 0}, "Embedded font cmap header is invalid"},
                     {{0, 0, 0, 0}, "Embedded font cmap encoding directory is invalid"},
                     {{0, 0, 0, 2, 0, 3, 0, 1, 0, 0, 0, 12}, "Embedded font cmap encoding directory is invalid"},
                     {bad_offset, "Embedded font cmap subtable offset is invalid"}};
  for (const Bad& b : bad) {
    auto r = ParseCmapEncodingRecords(b.table);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.code(), core::MalformedPdf);
    EXPECT_EQ(r.message(), b.message);
  }
}

// A format 14 subtable from selector records, each with default ranges and
// non-default mappings.
struct SelectorEntries {
  std::uint32_t selector;
  std::vector<std::pair<std::uint32_t, std::uint8_t>> defaults;
  std::vector<std::pair<std::uint32_t, std::uint16_t>> non_defaults;
};
// The header takes 10 bytes and each selector record 11: a 24-bit selector, then the offsets of
// its default and non-default tables. Both offsets start as 0, meaning absent, and are patched in
// the second loop once the position of each table is known. They count from the start of the
// subtable.
Bytes Format14(const std::vector<SelectorEntries>& selectors) {
  Bytes b;
  Put16(b, 14), Put32(b, 0), Put32(b, static_cast<std::uint32_t>(selectors.size()));
  for (const auto& s : selectors) {
    b.push_back(static_cast<std::uint8_t>(s.selector >> 16)), b.push_back(static_cast<std::uint8_t>(s.selector >> 8));
    b.push_back(static_cast<std::uint8_t>(s.selector));
    Put32(b, 0), Put32(b, 0);
  }
  for (std::size_t i = 0; i < selectors.size(); ++i) {
    if (!selectors[i].defaults.empty()) {
      WriteBigEndian32(b, 10 + 11 * i + 3, static_cast<std::uint32_t>(b.size()));
      Put32(b, static_cast<std::uint32_t>(selectors[i].defaults.size()));
      // A range packs a 24-bit start and an 8-bit count of further characters, so {0x41, 2} covers
      // 0x41 to 0x43.
      for (auto [start, add] : selectors[i].defaults) Put32(b, (start << 8) | add);
    }
    if (!selectors[i].non_defaults.empty()) {
      WriteBigEndian32(b, 10 + 11 * i + 7, static_cast<std::uint32_t>(b.size()));
      Put32(b, static_cast<std::uint32_t>(selectors[i].non_defaults.size()));
      for (auto [base, glyph] : selectors[i].non_defaults) {
        b.push_back(static_cast<std::uint8_t>(base >> 16)), b.push_back(static_cast<std::uint8_t>(base >> 8));
        b.push_back(static_cast<std::uint8_t>(base));
        Put16(b, glyph);
      }
    }
  }
  WriteBigEndian32(b, 2, static_cast<std::uint32_t>(b.size()));
  return b;
}

TEST(CmapVariationTest, Format14Lookups) {
  // Under 0xFE00, 0x42 lies in the default range 0x41..0x43 and also has a non-default entry with
  // glyph 0. That entry counts as no mapping, so the lookup falls back to the base character's own
  // glyph.
  const Bytes f14 = Format14({{0xFE00, {{0x41, 2}}, {{0x42, 0}, {0x50, 9}}}, {0xFE0F, {}, {{0x41, 12}}}});
  // The case asks for selector 0xFE0F, which is not in the list, so the duplicate must be found by
  // checking the list rather than by matching a record.
  const Bytes dup_selectors = Format14({{0xFE00, {}, {}}, {0xFE00, {}, {}}});
  // The first range runs from 0x41 to 0x46 and so covers 0x44, the start of the second. The case
  // asks for 0x47, outside both.
  const Bytes bad_ranges = Format14({{0xFE00, {{0x41, 5}, {0x44, 0}}, {}}});
  Bytes short_length = f14;
  WriteBigEndian32(short_length, 2, 9);
  struct Case {
    const char* what;
    const Bytes* table;
    VariationSequence seq;
    std::optional<std::uint16_t> default_glyph;
    Outcome want;
  };
  const Case cases[] = {
      {"non-default hit", &f14, {0x50, 0xFE00}, 3, Glyph(9)},
      {"default range gives base glyph", &f14, {0x41, 0xFE00}, 3, Glyph(3)},
      {"default range without base glyph", &f14, {0x41, 0xFE00}, std::nullopt, NotMapped()},
      {"non-default glyph 0 falls back to default", &f14, {0x42, 0xFE00}, 4, Glyph(4)},
      {"other selector", &f14, {0x41, 0xFE0F}, 3, Glyph(12)},
      {"unknown selector", &f14, {0x41, 0xFE01}, 3, NotMapped()},
      {"not covered", &f14, {0x60, 0xFE00}, 3, NotMapped()},
      {"surrogate base", &f14, {0xD800, 0xFE00}, 3, Error("Embedded font format 14 cmap variation sequence is invalid")},
      {"duplicate selectors", &dup_selectors, {0x41, 0xFE0F}, 3, Error("Embedded font format 14 cmap selectors are invalid")},
      {"overlapping ranges", &bad_ranges, {0x47, 0xFE00}, 3, Error("Embedded font format 14 cmap default UVS ranges are invalid")},
      {"length", &short_length, {0x41, 0xFE00}, 3, Error("Embedded font format 14 cmap length is invalid")},
  };
  for (const Case& c : cases) ExpectOutcome(LookupVariationSequenceGlyph(*c.table, c.seq, c.default_glyph), c.want, c.what);

  const Bytes unicode = testing::Format4({{0x41, 0x42, 2}});  // A → 0x43, B → 0x44
  // 0x41 is in the default range, so its glyph comes from the Unicode subtable: 0x41 + 2 = 0x43,
  // within the limit of 100.
  ExpectOutcome(LookupBoundedVariationGlyph(f14, unicode, 100, {0x41, 0xFE00}), Glyph(0x43), "bounded default");
  ExpectOutcome(LookupBoundedVariationGlyph(std::nullopt, unicode, 100, {0x41, 0xFE00}), NotMapped(), "no format 14");
  ExpectOutcome(LookupBoundedVariationGlyph(f14, unicode, 9, {0x50, 0xFE00}),
                Error("Embedded font format 14 cmap maps outside maxp.numGlyphs"), "bounded non-default");
}

// ---- Generation ----

TEST(CmapBuildTest, WorkedExampleIsByteExact) {
  CmapMappings m;
  m.unicode = {{0x41, 1}, {0x42, 2}, {0x43, 3}};
  auto cmap = BuildOpenTypeCmap(m, 4);
  ASSERT_TRUE(cmap.has_value());
  Bytes want;
  Put16(want, 0), Put16(want, 2);
  Put16(want, 3), Put16(want, 1), Put32(want, 20);
  Put16(want, 3), Put16(want, 10), Put32(want, 52);
  // Two segments take 16 + 2 * 8 = 32 bytes. The first delta is 1 - 0x41 = 0xFFC0 modulo 65536.
  // The closing segment has delta 1, so 0xFFFF wraps round to glyph 0.
  for (std::uint32_t v : {4u, 32u, 0u, 4u, 4u, 1u, 0u, 0x43u, 0xFFFFu, 0u, 0x41u, 0xFFFFu, 0xFFC0u, 1u, 0u, 0u}) Put16(want, v);
  Put16(want, 12), Put16(want, 0), Put32(want, 28), Put32(want, 0), Put32(want, 1);
  Put32(want, 0x41), Put32(want, 0x43), Put32(want, 1);
  EXPECT_EQ(*cmap, want);

  // Different deltas split segments and groups.
  m.unicode = {{0x41, 5}, {0x42, 7}};
  cmap = BuildOpenTypeCmap(m, 8);
  ASSERT_TRUE(cmap.has_value());
  EXPECT_EQ(ReadBigEndian16(*cmap, 20 + 6), 6);  // segCountX2: two segments and the final one
  const std::uint32_t f12 = ReadBigEndian32(*cmap, 16);
  EXPECT_EQ(ReadBigEndian32(*cmap, f12 + 12), 2u);
}

TEST(CmapBuildTest, RefusesInvalidEntries) {
  struct Case {
    CmapMappings m;
    std::uint16_t glyphs;
    const char* message;
  };
  auto uni = [](std::uint32_t s, std::uint16_t g) {
    CmapMappings m;
    m.unicode[s] = g;
    return m;
  };
  auto var = [](std::uint32_t base, std::uint32_t sel, std::uint16_t g) {
    CmapMappings m;
    m.variations[{base, sel}] = g;
    return m;
  };
  // With 4 glyphs the usable indices are 1 to 3, as glyph 0 means unmapped. U+FFFF is refused too,
  // being the code of format 4's closing segment. For variations, 0xFE00 is itself a selector and
  // cannot be a base, and 0xFE10 lies just past the selectors FE00..FE0F.
  const Case cases[] = {
      {uni(0x41, 1), 0, "OpenType cmap requires a nonzero glyph count"},
      {uni(0x41, 0), 4, "OpenType Unicode cmap references an invalid scalar or GID"},
      {uni(0x41, 4), 4, "OpenType Unicode cmap references an invalid scalar or GID"},
      {uni(0xFFFF, 1), 4, "OpenType Unicode cmap references an invalid scalar or GID"},
      {uni(0xD800, 1), 4, "OpenType Unicode cmap references an invalid scalar or GID"},
      {uni(0x110000, 1), 4, "OpenType Unicode cmap references an invalid scalar or GID"},
      {var(0xFE00, 0xFE01, 1), 4, "OpenType format 14 references an invalid variation sequence or GID"},
      {var(0x41, 0xFE10, 1), 4, "OpenType format 14 references an invalid variation sequence or GID"},
      {CmapMappings{}, 4, "OpenType cmap has no usable Unicode mappings"},
  };
  for (const Case& c : cases) {
    auto r = BuildOpenTypeCmap(c.m, c.glyphs);
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.code(), core::InvalidArgument);
    EXPECT_EQ(r.message(), c.message);
  }
}

TEST(CmapBuildTest, SegmentLimitAndVariationLayout) {
  // 8189 segments: every second BMP code point.
  CmapMappings m;
  // With the closing segment this makes 8190, and 16 + 8 * 8190 = 65536 is one more than format
  // 4's 16-bit length can hold. The builder then leaves format 4 out, and format 12 is the single
  // subtable at 4 + 8 = 12.
  for (std::uint32_t i = 0; i < 8189; ++i) m.unicode[0x100 + 2 * i] = 1;
  auto cmap = BuildOpenTypeCmap(m, 2);
  ASSERT_TRUE(cmap.has_value());
  EXPECT_EQ(ReadBigEndian16(*cmap, 2), 1);
  EXPECT_EQ(ReadBigEndian32(*cmap, 8), 12u);
  EXPECT_EQ(ReadBigEndian16(*cmap, 12), 12);
  m.variations[{0x100, 0xFE00}] = 1;
  cmap = BuildOpenTypeCmap(m, 2);
  ASSERT_TRUE(cmap.has_value());
  EXPECT_EQ(ReadBigEndian16(*cmap, 2), 2);
  EXPECT_EQ(ReadBigEndian32(*cmap, 8), 20u);
  // One segment fewer brings format 4 back.
  m.unicode.erase(std::prev(m.unicode.end()));
  cmap = BuildOpenTypeCmap(m, 2);
  ASSERT_TRUE(cmap.has_value());
  EXPECT_EQ(ReadBigEndian16(*cmap, 2), 3);

  // 300 consecutive default bases under one selector → ranges (…, 255) and (…, 43).
  CmapMappings d;
  for (std::uint32_t i = 0; i < 300; ++i) {
    d.unicode[0x4E00 + i] = 1;
    // The variation glyph equals the base's ordinary glyph, so the sequence is stored as a default
    // range and the non-default offset stays 0. A range covers at most 256 characters because its
    // extra count is one byte: 300 = 256 + 44, giving counts of 255 and 43.
    d.variations[{0x4E00 + i, 0xFE00}] = 1;
  }
  Bytes f14 = BuildCmapFormat14(d);
  const std::uint32_t default_offset = ReadBigEndian32(f14, 10 + 3);
  ASSERT_EQ(ReadBigEndian32(f14, default_offset), 2u);
  EXPECT_EQ(f14[default_offset + 4 + 3], 255);
  EXPECT_EQ(f14[default_offset + 8 + 3], 43);
  EXPECT_EQ(ReadBigEndian32(f14, 10 + 7), 0u);

  // Only variation sequences: three subtables, no format 12 groups.
  CmapMappings v;
  v.variations[{0x41, 0xFE00}] = 3;
  cmap = BuildOpenTypeCmap(v, 4);
  ASSERT_TRUE(cmap.has_value());
  ASSERT_EQ(ReadBigEndian16(*cmap, 2), 3);
  // Records are sorted by platform and encoding, so (0, 5) comes first, and the offsets of (3, 1)
  // and (3, 10) are at bytes 16 and 24. Format 4 shrinks to its closing segment, 16 + 8 = 24
  // bytes.
  EXPECT_EQ(ReadBigEndian16(*cmap, 4), 0);
  EXPECT_EQ(ReadBigEndian16(*cmap, 6), 5);
  const std::uint32_t f4_at = ReadBigEndian32(*cmap, 16);
  EXPECT_EQ(ReadBigEndian16(*cmap, f4_at + 2), 24);
  const std::uint32_t f12_at = ReadBigEndian32(*cmap, 24);
  EXPECT_EQ(ReadBigEndian32(*cmap, f12_at + 12), 0u);
}

// Generated cmaps read back identically through this reader and FreeType.
TEST(CmapBuildTest, RoundTripsThroughReaderAndFreeType) {
  std::mt19937 rng(7);
  CmapMappings m;
  const std::uint16_t glyphs = 2000;
  std::uniform_int_distribution<std::uint32_t> bmp(0x20, 0xFFFD), supp(0x10000, 0x10FFFF);
  std::uniform_int_distribution<std::uint32_t> gid(1, glyphs - 1);
  for (int i = 0; i < 1500; ++i) {
    std::uint32_t s = i % 3 == 0 ? supp(rng) : bmp(rng);
    if (s >= 0xD800 && s <= 0xDFFF) continue;
    // Most glyphs follow the scalar modulo 1999, so neighbouring characters tend to share a delta;
    // every fifth draw takes a random glyph to break such runs. Both forms stay within 1..1999.
    m.unicode[s] = static_cast<std::uint16_t>(i % 5 == 0 ? gid(rng) : (s % (glyphs - 1)) + 1);
  }
  // Besides forcing a long run, this makes sure that each base used below is mapped, whatever the
  // random draws gave.
  for (std::uint32_t i = 0; i < 40; ++i) m.unicode[0x3000 + i] = static_cast<std::uint16_t>(100 + i);  // one run
  std::vector<VariationSequence> sequences;
  for (std::uint32_t i = 0; i < 20; ++i) {
    VariationSequence seq{0x3000 + i, i % 2 ? 0xFE00u : 0xE0100u};
    // Every third sequence repeats the base's glyph and becomes a default entry; the others get
    // glyphs of their own and become non-default entries.
    m.variations[seq] = i % 3 == 0 ? m.unicode[seq.base] : static_cast<std::uint16_t>(1500 + i);
    sequences.push_back(seq);
  }
  auto cmap = BuildOpenTypeCmap(m, glyphs);
  ASSERT_TRUE(cmap.has_value());
  auto records = ParseCmapEncodingRecords(*cmap);
  ASSERT_TRUE(records.has_value());
  const std::pair<std::uint16_t, std::uint16_t> f4_pref[] = {{3, 1}}, f12_pref[] = {{3, 10}};
  auto f4 = SelectCmapSubtable(*records, f4_pref);
  auto f12 = SelectCmapSubtable(*records, f12_pref);
  auto f14 = FindVariationSubtable(*records);
  ASSERT_TRUE(f4 && f12 && f14);

  for (const auto& [scalar, glyph] : m.unicode) {
    auto via12 = LookupBoundedCmapGlyph(glyphs, *f12, scalar);
    ASSERT_TRUE(via12.has_value() && via12->has_value()) << scalar;
    EXPECT_EQ(**via12, glyph);
    if (scalar <= 0xFFFF) {
      auto via4 = LookupBoundedCmapGlyph(glyphs, *f4, scalar);
      ASSERT_TRUE(via4.has_value() && via4->has_value()) << scalar;
      EXPECT_EQ(**via4, glyph);
    }
  }
  for (std::uint32_t absent : {0x1Fu, 0xFFFFu, 0x10FFFFu}) {
    // The supplementary draw includes 0x10FFFF, so that scalar may be mapped after all.
    if (m.unicode.count(absent)) continue;
    EXPECT_FALSE(LookupCmapGlyph(*f12, absent)->has_value());
  }
  for (const VariationSequence& seq : sequences) {
    auto v = LookupBoundedVariationGlyph(f14, f12, glyphs, seq);
    ASSERT_TRUE(v.has_value() && v->has_value());
    EXPECT_EQ(**v, m.variations[seq]);
  }

  testing::TestFontOptions options;
  options.cmap = *cmap;
  // The font needs as many glyphs as the cmap was built for. They can be empty, as only the
  // mapping is compared.
  const Bytes font = testing::BuildTrueTypeFont(std::vector<testing::TestGlyph>(glyphs), {}, options);
  testing::FreeTypeTestFace face(font);
  ASSERT_NE(face.face, nullptr);
  for (const auto& [scalar, glyph] : m.unicode) EXPECT_EQ(face.CharIndex(scalar), glyph) << scalar;
  for (const VariationSequence& seq : sequences) {
    EXPECT_EQ(FT_Face_GetCharVariantIndex(face.face, seq.base, seq.selector), m.variations[seq]);
  }
}

// The reader agrees with FreeType on the cmaps of real fonts, the CJK one
// with formats 4, 12 and 14.
TEST(CmapRealFontTest, LookupsAgreeWithFreeType) {
  for (const char* path : {testing::kDejaVuSans, testing::kNotoSansCjk}) {
    Bytes font = testing::ReadFileBytes(path);
    if (font.empty()) continue;
    // A collection holds several fonts behind its own header, so its first face is taken out
    // before the table directory is parsed.
    if (ReadBigEndian32(font, 0) == SfntTagValue("ttcf")) font = testing::ExtractCollectionFace(std::move(font), 0);
    auto summary = ParseSfntTableDirectory(font);
    ASSERT_TRUE(summary.has_value());
    auto cmap = FindSfntTable(font, "cmap");
    ASSERT_TRUE(cmap.has_value() && cmap->has_value());
    auto records = ParseCmapEncodingRecords(**cmap);
    ASSERT_TRUE(records.has_value());
    const std::pair<std::uint16_t, std::uint16_t> prefs[] = {{3, 10}, {3, 1}};
    auto unicode = SelectCmapSubtable(*records, prefs);
    ASSERT_TRUE(unicode.has_value());
    auto f14 = FindVariationSubtable(*records);

    testing::FreeTypeTestFace ft(font);
    ASSERT_NE(ft.face, nullptr);
    // FT_Get_Char_Index reads the active charmap, so the Unicode one has to be selected before the
    // comparison.
    ASSERT_EQ(FT_Select_Charmap(ft.face, FT_ENCODING_UNICODE), 0);
    FT_Face face = ft.face;
    int mapped = 0;
    // Steps of 11 in the BMP and 997 above it sample the code space without visiting every
    // character.
    for (std::uint32_t c = 0; c < 0x30000; c += (c < 0x10000 ? 11 : 997)) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      auto g = LookupBoundedCmapGlyph(summary->glyph_count, *unicode, c);
      ASSERT_TRUE(g.has_value()) << path << " " << c << ": " << g.message();
      // FreeType returns 0 for an unmapped character, so a lookup without a glyph is compared as
      // 0.
      ASSERT_EQ(g->value_or(0), FT_Get_Char_Index(face, c)) << path << " U+" << std::hex << c;
      mapped += g->has_value();
    }
    // Agreement on nothing but unmapped characters would also pass the loop; this demands that
    // real mappings were compared. The check on variants below does the same for sequences.
    EXPECT_GT(mapped, 300);
    if (f14) {
      int variants = 0;
      for (std::uint32_t base = 0x4E00; base < 0x9FFF; base += 29) {
        for (std::uint32_t sel : {0xFE00u, 0xE0100u, 0xE0101u}) {
          auto g = LookupBoundedVariationGlyph(f14, unicode, summary->glyph_count, {base, sel});
          ASSERT_TRUE(g.has_value()) << g.message();
          ASSERT_EQ(g->value_or(0), FT_Face_GetCharVariantIndex(face, base, sel)) << std::hex << base << " " << sel;
          variants += g->has_value();
        }
      }
      EXPECT_GT(variants, 0);
    }
  }
}

}  // namespace
}  // namespace nxpdf::fonts
