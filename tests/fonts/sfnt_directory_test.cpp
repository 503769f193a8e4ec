/*
 * Tests reading an SFNT font and putting one back together. The parsing tests build small programs
 * in memory, often damage chosen bytes, and check the summary or the error. The rebuilding tests
 * hand tables to the builder and mostly let ExpectWellFormed walk the resulting directory. The
 * real-font test runs the whole chain: parse, copy the tables, rebuild, parse again, then load the
 * result in FreeType as an independent reader. Directory records are addressed as 12 + 16 * i,
 * with the checksum at 4, the offset at 8 and the length at 12 inside a record.
 */
#include "fonts/sfnt_directory.h"

#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>

#include "fonts/sfnt_table.h"
#include "sfnt_test_fonts.h"

namespace nxpdf::fonts {
namespace {

using testing::Bytes;
using testing::BuildProgram;
using testing::TableList;

// The ASSERT leaves this helper when parsing succeeded, so the code and message are not read from
// a result that holds a summary. It does not stop the calling test, which goes on with its next
// case.
void ExpectError(const core::Result<SfntFontSummary>& r, core::ErrorCode code, const std::string& message) {
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.code(), code);
  EXPECT_EQ(r.message(), message);
}

TEST(SfntDirectoryTest, RefusesMalformedDirectories) {
  // One byte less than the 12-byte SFNT header.
  Bytes eleven(11, 0);
  ExpectError(ParseSfntTableDirectory(eleven), core::MalformedPdf, "Embedded font program is truncated");
  Bytes empty_dir = BuildProgram({});
  ExpectError(ParseSfntTableDirectory(empty_dir), core::MalformedPdf, "Embedded font has an invalid SFNT table directory");
  Bytes collection = BuildProgram({{"head", testing::HeadTable()}}, 0x74746366 /* ttcf */);
  ExpectError(ParseSfntTableDirectory(collection), core::Unsupported, "Embedded font is not a standalone OpenType/SFNT program");
  // These 12 bytes are long enough to pass the truncation check, so the refusal comes from the
  // first four, which are no known SFNT version.
  Bytes bare_cff = {1, 0, 4, 2, 0, 1, 0, 0, 0, 0, 0, 0};
  ExpectError(ParseSfntTableDirectory(bare_cff), core::Unsupported, "Embedded font is not a standalone OpenType/SFNT program");
  // Directory claims two records but holds one.
  Bytes short_dir = BuildProgram({{"head", testing::HeadTable()}});
  // The count is at byte 4. A directory of 200 records would need 12 + 16 * 200 = 3212 bytes, far
  // more than a program with one 54-byte head table has.
  WriteBigEndian16(short_dir, 4, 200);
  ExpectError(ParseSfntTableDirectory(short_dir), core::MalformedPdf, "Embedded font has an invalid SFNT table directory");
  Bytes out_of_bounds = BuildProgram({{"head", testing::HeadTable()}});
  // Byte 12 + 12 is the length field of the first record, so the table now claims to run past the
  // end of the program.
  WriteBigEndian32(out_of_bounds, 12 + 12, 1000);
  ExpectError(ParseSfntTableDirectory(out_of_bounds), core::MalformedPdf, "Embedded font table exceeds the program bounds");
  // fsType occupies bytes 8 and 9 of OS/2, so 10 bytes are the least that can be read. In maxp the
  // glyph count occupies bytes 4 and 5, so 5 bytes are likewise one short.
  ExpectError(ParseSfntTableDirectory(BuildProgram({{"OS/2", Bytes(9, 0)}})), core::MalformedPdf, "Embedded font OS/2 table is truncated");
  ExpectError(ParseSfntTableDirectory(BuildProgram({{"maxp", Bytes(5, 0)}})), core::MalformedPdf, "Embedded font maxp table is truncated");
}

TEST(SfntDirectoryTest, AcceptsEmptyTableAtEndAndShortOptionalTables) {
  Bytes program = BuildProgram({{"zzzz", Bytes(4, 0)}, {"head", Bytes(53, 0)}});
  // Point the first record at the very end with length 0.
  WriteBigEndian32(program, 12 + 8, static_cast<std::uint32_t>(program.size()));
  // Offset equal to the program size is in bounds as long as the length is zero. A bounds check
  // that demanded an offset below the size would refuse this font.
  WriteBigEndian32(program, 12 + 12, 0);
  auto s = ParseSfntTableDirectory(program);
  ASSERT_TRUE(s.has_value()) << s.message();
  // A 53-byte head is one byte short of complete. It is not an error, but gives no values: units
  // per em stay 0 and the box limits stay unset. With no OS/2 table, both embedding permissions
  // default to granted.
  EXPECT_EQ(s->units_per_em, 0);
  EXPECT_FALSE(s->y_min.has_value());
  EXPECT_FALSE(s->y_max.has_value());
  EXPECT_TRUE(s->embedding_permitted);
  EXPECT_TRUE(s->editable_embedding_permitted);
  EXPECT_FALSE(s->line_metrics.has_value());
}

TEST(SfntDirectoryTest, Os2LengthDecidesTypoAndWinValues) {
  testing::Os2Fields f;
  // The typo values and line gap end at byte 74, and the two win values take bytes 74 to 77. A
  // length of 74 therefore gives the typo values alone, and 78 is the shortest table that gives
  // both.
  f.length = 74;
  auto s = ParseSfntTableDirectory(BuildProgram({{"OS/2", testing::Os2Table(f)}}));
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->typo_ascender, 800);
  EXPECT_FALSE(s->win_ascent.has_value());
  f.length = 78;
  s = ParseSfntTableDirectory(BuildProgram({{"OS/2", testing::Os2Table(f)}}));
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->win_ascent, 800);
  EXPECT_EQ(s->win_descent, 200);
  // A second, shorter OS/2 keeps the win values only the first one gave.
  testing::Os2Fields second;
  second.length = 10;
  second.fs_type = 0x0008;
  // The parser accepts repeated tables and lets the later one overwrite what it contains, here
  // fsType. FindSfntTable and RebuildSfnt refuse duplicates instead.
  s = ParseSfntTableDirectory(BuildProgram({{"OS/2", testing::Os2Table(f)}, {"OS/2", testing::Os2Table(second)}}));
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->fs_type, 0x0008);
  EXPECT_EQ(s->win_ascent, 800);
}

// One row of the permission table: fsType and OS/2 version go in, the three flags are the expected
// summary.
struct PermissionCase {
  std::uint16_t fs_type, version;
  bool embed, edit, no_subset;
};
TEST(SfntDirectoryTest, EmbeddingPermissionsFollowFsType) {
  // 0x0002 restricts, 0x0004 allows preview and print, 0x0008 allows editing, 0x0100 forbids
  // subsetting and 0x0200 allows bitmaps only. The version matters when bits are combined: 0x0006
  // permits embedding in version 1, where the more lenient bit counts, but not in version 4, where
  // the restriction wins. The bitmap bit blocks embedding even beside the editing bit, as 0x0208
  // shows.
  const PermissionCase cases[] = {
      {0x0000, 4, true, true, false},  {0x0002, 1, false, false, false}, {0x0006, 1, true, false, false},
      {0x000A, 1, true, true, false},  {0x0006, 4, false, false, false}, {0x0200, 1, false, false, false},
      {0x0208, 1, false, false, false}, {0x0100, 4, true, true, true},   {0x0008, 4, true, true, false}, {0x0004, 4, true, false, false},
  };
  for (const auto& c : cases) {
    testing::Os2Fields f;
    f.fs_type = c.fs_type;
    f.version = c.version;
    auto s = ParseSfntTableDirectory(BuildProgram({{"OS/2", testing::Os2Table(f)}}));
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->embedding_permitted, c.embed) << std::hex << c.fs_type << " v" << c.version;
    EXPECT_EQ(s->editable_embedding_permitted, c.edit) << std::hex << c.fs_type << " v" << c.version;
    EXPECT_EQ(s->no_subsetting, c.no_subset);
  }
}

TEST(SfntDirectoryTest, FamilyNameScoresAndDecoding) {
  using testing::NameTable;
  using testing::Utf16;
  // Windows ID 1 in 1033 scores 25; Macintosh ID 16 in language 0 scores 115.
  Bytes names = NameTable({{3, 1, 1033, 1, Utf16("Windows")}, {1, 0, 0, 16, "Mac\xE9"}});
  auto s = ParseSfntTableDirectory(BuildProgram({{"name", names}}));
  ASSERT_TRUE(s.has_value()) << s.message();
  // The Macintosh byte E9 is taken as code point U+00E9, which is C3 A9 in UTF-8.
  EXPECT_EQ(s->family_name, "Mac\xC3\xA9");
  // An odd-length Windows record decodes to nothing and is passed over.
  names = NameTable({{3, 1, 1033, 16, std::string("\0A\0", 3)}, {3, 1, 1033, 1, Utf16("Fallback")}});
  s = ParseSfntTableDirectory(BuildProgram({{"name", names}}));
  ASSERT_TRUE(s.has_value());
  // The ID 16 record would outrank ID 1, but an undecodable name must not hide a usable one.
  EXPECT_EQ(s->family_name, "Fallback");
  // Equal scores: the first record wins; surrogate pairs decode to one scalar.
  names = NameTable({{0, 3, 0, 1, std::string("\xD8\x3D\xDE\x00", 4)}, {3, 1, 0, 1, Utf16("Second")}});
  s = ParseSfntTableDirectory(BuildProgram({{"name", names}}));
  ASSERT_TRUE(s.has_value());
  // D83D DE00 combines to 0x10000 + (0x3D << 10) + 0x200 = U+1F600, four bytes in UTF-8. Both
  // records have language 0 and ID 1, so the platforms 0 and 3 score the same.
  EXPECT_EQ(s->family_name, "\xF0\x9F\x98\x80");
  // Only the last of two name tables is read.
  s = ParseSfntTableDirectory(BuildProgram({{"name", NameTable({{3, 1, 0, 1, Utf16("One")}})},
                                            {"name", NameTable({{3, 1, 0, 1, Utf16("Two")}})}}));
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->family_name, "Two");
}

TEST(SfntDirectoryTest, NameTableDefectsFail) {
  auto names = testing::NameTable({{3, 1, 0, 1, testing::Utf16("Abc")}});
  Bytes string_out = names;
  // Byte 10 of a name record is its string offset. The 6-byte string "Abc" now starts 100 bytes
  // into the storage, beyond the end of the table.
  WriteBigEndian16(string_out, 6 + 10, 100);
  ExpectError(ParseSfntTableDirectory(BuildProgram({{"name", string_out}})), core::MalformedPdf,
              "Embedded font name string exceeds the table bounds");
  Bytes bad_count = names;
  // Five records would need 6 + 12 * 5 = 66 bytes, but the table has one record and 6 bytes of
  // text.
  WriteBigEndian16(bad_count, 2, 5);
  ExpectError(ParseSfntTableDirectory(BuildProgram({{"name", bad_count}})), core::MalformedPdf,
              "Embedded font name table directory is invalid");
  ExpectError(ParseSfntTableDirectory(BuildProgram({{"name", Bytes(5, 0)}})), core::MalformedPdf, "Embedded font name table is truncated");
  // A record of another name ID may point anywhere: it is not looked at.
  Bytes other_id = testing::NameTable({{3, 1, 0, 5, "x"}});
  WriteBigEndian16(other_id, 6 + 10, 900);
  EXPECT_TRUE(ParseSfntTableDirectory(BuildProgram({{"name", other_id}})).has_value());
}

TEST(SfntDirectoryTest, DecodeUtf16BeHandlesSurrogatesAndOddLengths) {
  const std::uint8_t lone_high[] = {0xD8, 0x00, 0x00, 0x41};
  // A high surrogate with no partner becomes U+FFFD, and the unit after it is still decoded by
  // itself. The literal is split because the hex escape would otherwise take the A as another
  // digit.
  EXPECT_EQ(DecodeUtf16BeToUtf8(lone_high), "\xEF\xBF\xBD" "A");
  const std::uint8_t odd[] = {0x00, 0x41, 0x00};
  // An odd length rejects the whole string; the complete first unit is not returned as "A".
  EXPECT_EQ(DecodeUtf16BeToUtf8(odd), "");
  const std::uint8_t nul[] = {0x00, 0x00};
  // A zero unit is a character, not a terminator, so the result has length 1.
  EXPECT_EQ(DecodeUtf16BeToUtf8(nul), std::string(1, '\0'));
}

TEST(SfntDirectoryTest, FindSfntTableRefusesDuplicatesAndOddTags) {
  Bytes program = BuildProgram({{"post", testing::PostTableV3()}, {"head", testing::HeadTable()}});
  auto head = FindSfntTable(program, "head");
  // The result has two layers: the outer one reports a malformed font, the inner one says whether
  // the table exists. An absent table, or a tag of three characters, is thus a success with an
  // empty inner value.
  ASSERT_TRUE(head.has_value());
  ASSERT_TRUE(head->has_value());
  EXPECT_EQ((*head)->size(), 54u);
  EXPECT_FALSE(FindSfntTable(program, "hea")->has_value());
  EXPECT_FALSE(FindSfntTable(program, "cmap")->has_value());
  Bytes twice = BuildProgram({{"post", testing::PostTableV3()}, {"post", testing::PostTableV3()}});
  auto dup = FindSfntTable(twice, "post");
  ASSERT_FALSE(dup.has_value());
  EXPECT_EQ(dup.message(), "Embedded font has duplicate SFNT table tags");
}

// Expected source numbers: 0 for the OS/2 win values, 1 for hhea, 2 for the head box. When present
// is false, the fields after it are not compared.
struct MetricsCase {
  const char* what;
  SfntLineMetricsInput in;
  bool present;
  double ascent, descent, line_height;
  std::uint32_t source;
  bool box;
};
TEST(SfntLineMetricsTest, ChoosesPlausibleSource) {
  // Arguments run hhea, win, typo, CFF flag, box, units per em; an empty pair of braces leaves a
  // value unset.
  auto in = [](std::optional<std::int16_t> ha, std::optional<std::int16_t> hd, std::optional<std::int16_t> hg,
               std::optional<std::uint16_t> wa, std::optional<std::uint16_t> wd, std::optional<std::int16_t> ta,
               std::optional<std::int16_t> td, bool cff, std::optional<std::int16_t> ymin = std::nullopt,
               std::optional<std::int16_t> ymax = std::nullopt, std::uint16_t upem = 1000) {
    SfntLineMetricsInput i;
    i.units_per_em = upem;
    i.hhea_ascender = ha, i.hhea_descender = hd, i.hhea_line_gap = hg;
    i.win_ascent = wa, i.win_descent = wd, i.typo_ascender = ta, i.typo_descender = td;
    i.cff = cff, i.y_min = ymin, i.y_max = ymax;
    return i;
  };
  // Values are divided by the units per em. For "win plausible", ascent and descent are 1100 and
  // 400 over 1000, but the line height stays with hhea: 900 + 300 + 100 gives 1.3. A CFF font
  // takes the win sum instead, 1.5. Win values of 1200 and 700 are too far off, so hhea is used
  // throughout. A positive hhea descender falls back to the box, 900 + 250 giving 1.15, and with
  // no box there is no result.
  const MetricsCase cases[] = {
      {"hhea only", in(800, -200, 0, {}, {}, {}, {}, false), true, 0.8, 0.2, 1.0, 1, false},
      {"win plausible", in(900, -300, 100, 1100, 400, 750, {}, false), true, 1.1, 0.4, 1.3, 0, false},
      {"win plausible cff", in(900, -300, 100, 1100, 400, 750, {}, true), true, 1.1, 0.4, 1.5, 0, false},
      {"win implausible", in(900, -300, 100, 1200, 700, 750, {}, false), true, 0.9, 0.3, 1.3, 1, false},
      {"positive descender", in(800, 50, 0, {}, {}, {}, {}, false, -250, 900), true, 0.9, 0.25, 1.15, 2, false},
      {"positive descender no box", in(800, 50, 0, {}, {}, {}, {}, false), false, 0, 0, 0, 0, false},
      {"broken metrics", in(10, 0, 0, 3000, 3000, 5, 5, false, -300, 700), true, 0.7, 0.3, 1.0, 2, true},
      {"no units", in(800, -200, 0, {}, {}, {}, {}, false, {}, {}, 0), false, 0, 0, 0, 0, false},
      {"missing gap", in(800, -200, {}, {}, {}, {}, {}, false), false, 0, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    auto m = DeriveSfntLineMetrics(c.in);
    ASSERT_EQ(m.has_value(), c.present) << c.what;
    // Absent results have already matched the expectation, and there is nothing to dereference.
    if (!m) continue;
    EXPECT_NEAR(m->ascent, c.ascent, 1e-12) << c.what;
    EXPECT_NEAR(m->descent, c.descent, 1e-12) << c.what;
    EXPECT_NEAR(m->line_height, c.line_height, 1e-12) << c.what;
    EXPECT_EQ(m->source, c.source) << c.what;
    EXPECT_EQ(m->relative_to_box_height, c.box) << c.what;
  }
}

// ---- Rebuilding ----

std::vector<std::string> DirectoryTags(const Bytes& program) {
  std::vector<std::string> tags;
  // Tags are collected as stored, without sorting, so callers can check the order in the file
  // itself.
  for (std::uint32_t i = 0; i < ReadBigEndian16(program, 4); ++i) tags.push_back(SfntTagText(ReadBigEndian32(program, 12 + 16 * i)));
  return tags;
}

// Table order, alignment, zero padding, checksums and the whole-file sum.
void ExpectWellFormed(const Bytes& program) {
  ASSERT_EQ(program.size() % 4, 0u);
  EXPECT_EQ(ComputeSfntChecksum(program), 0xB1B0AFBAu);
  const std::uint32_t n = ReadBigEndian16(program, 4);
  // The first table must follow the directory directly, so the end of the directory serves as the
  // end of a table before it.
  std::uint32_t previous_tag = 0, previous_end = 12 + 16 * n;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::size_t rec = 12 + 16 * i;
    const std::uint32_t tag = ReadBigEndian32(program, rec);
    const std::uint32_t offset = ReadBigEndian32(program, rec + 8);
    const std::uint32_t length = ReadBigEndian32(program, rec + 12);
    if (i > 0) {
      // Strictly less rules out duplicate tags as well as wrong order. Tags compare as big-endian
      // numbers, which puts "OS/2" ahead of lower-case tags.
      EXPECT_LT(previous_tag, tag);
    }
    EXPECT_EQ(offset % 4, 0u);
    // Rounds up to a multiple of four: a table ending at 49 puts the next one at 52, with three
    // zero bytes between.
    EXPECT_EQ(offset, (previous_end + 3) & ~3u);  // tables in directory order, no gaps
    for (std::uint32_t p = previous_end; p < offset; ++p) EXPECT_EQ(program[p], 0);
    Bytes table(program.begin() + offset, program.begin() + offset + length);
    // The checksum of head is defined with checkSumAdjustment, at byte 8, as zero, because that
    // field is computed later from the sum of the whole file. The table is a copy, so clearing it
    // leaves the program untouched.
    if (tag == SfntTagValue("head")) WriteBigEndian32(table, 8, 0);
    EXPECT_EQ(ReadBigEndian32(program, rec + 4), ComputeSfntChecksum(table)) << SfntTagText(tag);
    previous_tag = tag;
    previous_end = offset + length;
  }
  for (std::size_t p = previous_end; p < program.size(); ++p) EXPECT_EQ(program[p], 0);
}

TEST(SfntRebuildTest, DirectoryFieldsForTableCounts) {
  const std::uint8_t version[] = {0, 1, 0, 0};
  // Table count, searchRange, entrySelector, rangeShift. The range is 16 times the largest power
  // of two not above the count, and the shift is the rest: for 5 tables 16 * 4 = 64, selector 2,
  // and 80 - 64 = 16.
  const std::tuple<int, int, int, int> cases[] = {{1, 16, 0, 0}, {5, 64, 2, 16}, {16, 256, 4, 0}, {3, 32, 1, 16}};
  for (auto [n, range, selector, shift] : cases) {
    std::vector<SfntTable> tables;
    tables.push_back(MakeSfntTable("head", testing::HeadTable()));
    // Distinct tags keep the duplicate check out of the way, and 3-byte tables make padding
    // necessary.
    for (int i = 1; i < n; ++i) tables.push_back(MakeSfntTable(std::string("t") + char('a' + i) + "xx", Bytes(3, 7)));
    auto out = RebuildSfnt(version, std::move(tables));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(ReadBigEndian16(*out, 4), n);
    EXPECT_EQ(ReadBigEndian16(*out, 6), range);
    EXPECT_EQ(ReadBigEndian16(*out, 8), selector);
    EXPECT_EQ(ReadBigEndian16(*out, 10), shift);
    ExpectWellFormed(*out);
  }
}

TEST(SfntRebuildTest, SortsPadsAndSetsVersion) {
  auto rebuild = [](std::uint32_t version, std::vector<std::pair<std::string, Bytes>> tables) {
    Bytes v;
    AppendBigEndian32(v, version);
    std::vector<SfntTable> list;
    for (auto& [tag, bytes] : tables) list.push_back(MakeSfntTable(tag, std::move(bytes)));
    return RebuildSfnt(v, std::move(list));
  };
  auto out = rebuild(0x74727565, {{"name", Bytes(5, 1)}, {"head", testing::HeadTable()}, {"OS/2", Bytes(5, 2)}, {"cmap", Bytes(8, 3)}});
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(DirectoryTags(*out), (std::vector<std::string>{"OS/2", "cmap", "head", "name"}));
  EXPECT_EQ(ReadBigEndian32(*out, 0), 0x74727565u);  // "true" without glyf stays
  EXPECT_EQ(ReadBigEndian32(*out, 12 + 16 + 8) - ReadBigEndian32(*out, 12 + 8), 8u);  // 5 bytes + 3 padding
  ExpectWellFormed(*out);
  out = rebuild(0x74727565, {{"glyf", Bytes(2, 0)}, {"head", testing::HeadTable()}});
  ASSERT_TRUE(out.has_value());
  // With a glyf table present the "true" version is normalised to 0x00010000, while "OTTO" is kept
  // below even beside glyf.
  EXPECT_EQ(ReadBigEndian32(*out, 0), 0x00010000u);
  out = rebuild(0x4F54544F, {{"glyf", Bytes(2, 0)}, {"head", testing::HeadTable()}});
  EXPECT_EQ(ReadBigEndian32(*out, 0), 0x4F54544Fu);

  auto dup = rebuild(0x00010000, {{"head", testing::HeadTable()}, {"head", testing::HeadTable()}});
  ASSERT_FALSE(dup.has_value());
  EXPECT_EQ(dup.code(), core::MalformedPdf);
  EXPECT_EQ(dup.message(), "Embedded font has duplicate SFNT table tags");
  auto no_head = rebuild(0x00010000, {{"name", Bytes(4, 0)}});
  ASSERT_FALSE(no_head.has_value());
  // Duplicate tags can come from the font and count as malformed input. A missing or short head at
  // this stage is reported as an internal error.
  EXPECT_EQ(no_head.code(), core::Internal);
  EXPECT_EQ(no_head.message(), "Rebuilt SFNT font lost its head table");
  // A head too short for checkSumAdjustment would have it written into the next table.
  auto short_head = rebuild(0x00010000, {{"head", Bytes(8, 0)}, {"hhea", Bytes(36, 0)}});
  ASSERT_FALSE(short_head.has_value());
  EXPECT_EQ(short_head.code(), core::Internal);
}

TEST(SfntRebuildTest, SizeLimitIsExact) {
  // head (54, padded 56) + big table at 12 + 32 = 44 → 44 + 56 = 100 where big starts.
  const std::size_t fixed = 12 + 32 + 56;
  auto rebuild = [&](std::size_t big) {
    std::vector<SfntTable> list;
    list.push_back(MakeSfntTable("head", testing::HeadTable()));
    list.push_back(MakeSfntTable("zzzz", Bytes(big, 0)));
    const std::uint8_t version[] = {0, 1, 0, 0};
    return RebuildSfnt(version, std::move(list));
  };
  auto ok = rebuild(kMaxSfntProgramSize - fixed);
  ASSERT_TRUE(ok.has_value()) << ok.message();
  // Reaching the limit exactly is allowed. Both sizes fill whole 4-byte words, so padding does not
  // blur the boundary, and the next aligned size already fails.
  EXPECT_EQ(ok->size(), kMaxSfntProgramSize);
  auto too_big = rebuild(kMaxSfntProgramSize - fixed + 4);
  ASSERT_FALSE(too_big.has_value());
  EXPECT_EQ(too_big.code(), core::LimitExceeded);
  EXPECT_EQ(too_big.message(), "Rebuilt SFNT font exceeds the resource limit");
}

// Real fonts: summary, rebuild from their own tables, FreeType loads the result.
class RealFontTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RealFontTest, SummaryAndRebuildRoundTrip) {
  Bytes font = testing::ReadFileBytes(GetParam());
  if (font.empty()) GTEST_SKIP() << GetParam() << " is not installed";
  // The parser refuses collections, so one face has to be pulled out as a standalone program
  // first.
  if (ReadBigEndian32(font, 0) == SfntTagValue("ttcf")) font = testing::ExtractCollectionFace(std::move(font), 0);
  auto summary = ParseSfntTableDirectory(font);
  ASSERT_TRUE(summary.has_value()) << summary.message();
  EXPECT_GT(summary->glyph_count, 100);
  EXPECT_FALSE(summary->family_name.empty());
  EXPECT_TRUE(summary->line_metrics.has_value());
  EXPECT_TRUE(summary->has_cmap);

  auto tables = CopySfntTables(font, true);
  ASSERT_TRUE(tables.has_value());
  // The copied adjustment belongs to the layout of the source file and is cleared before the new
  // checksums are made.
  WriteBigEndian32((*tables)["head"], 8, 0);
  auto rebuilt = RebuildSfntFromMap(font, std::move(*tables));
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.message();
  ExpectWellFormed(*rebuilt);
  auto again = ParseSfntTableDirectory(*rebuilt);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->family_name, summary->family_name);
  EXPECT_EQ(again->glyph_count, summary->glyph_count);

  testing::FreeTypeTestFace face(*rebuilt);
  ASSERT_NE(face.face, nullptr);
  EXPECT_EQ(face.face->num_glyphs, summary->glyph_count);
  EXPECT_EQ(face.face->units_per_EM, summary->units_per_em);
  EXPECT_EQ(summary->family_name, face.face->family_name);
  // Glyph 0 stands for a missing character, so a non-zero index shows that the cmap survived the
  // rebuild.
  EXPECT_NE(face.CharIndex('A'), 0u);
}

// A font added here must meet the fixed checks too: more than 100 glyphs, a family name, line
// metrics, a cmap and a glyph for 'A'.
INSTANTIATE_TEST_SUITE_P(DebianFonts, RealFontTest,
                         ::testing::Values(testing::kDejaVuSans, testing::kLiberationSans, testing::kNotoSansCjk));

}  // namespace
}  // namespace nxpdf::fonts
