/*
 * Builds name tables, rewrites the font identity in them and reads the records back. The Macintosh
 * mode fills in names missing from a group that is already there, the Windows mode also derives
 * full, unique and PostScript names, and WriteNameTableIdentity puts one identity string into
 * existing records. ReadRecords and Find decode the result, so the tests can compare text,
 * directory order and storage offsets. The refusal tests pin the error code and message for bad
 * text, broken directories and storage overflow.
 */
#include "fonts/sfnt_names.h"

#include <gtest/gtest.h>

#include <string>

#include "fonts/sfnt_table.h"
#include "sfnt_test_fonts.h"

namespace nxpdf::fonts {
namespace {

using testing::Bytes;
using testing::NameRecord;
using testing::NameTable;
using testing::Utf16;

// The records of a name table with their strings.
std::vector<NameRecord> ReadRecords(const Bytes& table) {
  std::vector<NameRecord> out;
  const std::size_t count = ReadBigEndian16(table, 2), storage = ReadBigEndian16(table, 4);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 6 + 12 * i;
    const std::size_t length = ReadBigEndian16(table, at + 8), offset = ReadBigEndian16(table, at + 10);
    out.push_back({ReadBigEndian16(table, at), ReadBigEndian16(table, at + 2), ReadBigEndian16(table, at + 4),
                   ReadBigEndian16(table, at + 6),
                   std::string(table.begin() + storage + offset, table.begin() + storage + offset + length)});
  }
  return out;
}

// Returns the first match in directory order, whatever its encoding and language. The marker
// differs from the empty text of a zero-length record.
std::string Find(const std::vector<NameRecord>& records, std::uint16_t platform, std::uint16_t name_id) {
  for (const auto& r : records) {
    if (r.platform == platform && r.name_id == name_id) return r.text;
  }
  return "<none>";
}

TEST(NameIdentityTest, MacintoshModeCompletesExistingGroupsOnly) {
  Bytes windows_only = NameTable({{3, 1, 0x409, 1, Utf16("Alpha")}});
  auto r = RewriteMacintoshNameIdentity(windows_only, "Alpha", "Bold");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, windows_only);

  Bytes mac = NameTable({{1, 0, 0, 1, "Alpha"}});
  r = RewriteMacintoshNameIdentity(mac, "Alpha", "Bold");
  ASSERT_TRUE(r.has_value());
  auto records = ReadRecords(*r);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text, "Alpha");
  EXPECT_EQ(ReadBigEndian16(*r, 6 + 10), 0);  // the existing record keeps its offset
  EXPECT_EQ(Find(records, 1, 2), "Bold");
}

TEST(NameIdentityTest, WindowsModeDerivesFullUniqueAndPostScriptNames) {
  struct Case {
    const char* style;
    const char* full;
    const char* postscript;
  };
  for (const Case& c : {Case{"Bold", "Alpha Sans Bold", "Alpha-Sans-Bold"}, Case{"Regular", "Alpha Sans", "Alpha-Sans"}}) {
    Bytes table = NameTable({{3, 1, 0x409, 1, Utf16("Alpha Sans")}, {3, 1, 0x409, 2, Utf16(c.style)}});
    // The style comes from record 2, not from the argument. Bold gives the PostScript name
    // Alpha-Sans-Bold, with hyphens for spaces; Regular is left out of both the full and the
    // PostScript name.
    auto r = RewriteWindowsNameIdentity(table, "Alpha Sans", "Ignored");
    ASSERT_TRUE(r.has_value()) << r.message();
    auto records = ReadRecords(*r);
    // IDs 3, 4 and 6 join 1 and 2. The directory has to stay sorted, and storage begins after 6 +
    // 12 × 5 = 66 bytes.
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(Find(records, 3, 3), Utf16(c.full));
    EXPECT_EQ(Find(records, 3, 4), Utf16(c.full));
    EXPECT_EQ(Find(records, 3, 6), Utf16(c.postscript));
    for (std::size_t i = 1; i < records.size(); ++i) EXPECT_LT(records[i - 1].name_id, records[i].name_id);
    EXPECT_EQ(ReadBigEndian16(*r, 4), 6 + 12 * 5);
  }
}

TEST(NameIdentityTest, StyleAndMacEnglishNamesFeedTheDerivedNames) {
  // There are three Windows groups: (1, 0x407), (1, 0x409) and (10, 0x409). A group's own style
  // goes before the argument, hence Fam-Italic below instead of Fam-Bold. The last text starts
  // with a zero byte and so needs an explicit length.
  Bytes table = NameTable({{1, 0, 0, 4, "Mac Full Name"},
                           {3, 1, 0x407, 2, Utf16("Oblique")},
                           {3, 1, 0x409, 2, Utf16("Italic")},
                           {3, 1, 0x409, 1, Utf16("Fam")},
                           {3, 10, 0x409, 2, std::string("\0\xE9", 2)}});
  auto r = RewriteWindowsNameIdentity(table, "Fam", "Bold");
  ASSERT_TRUE(r.has_value()) << r.message();
  auto records = ReadRecords(*r);
  // Group (1, 0x407) gets ID 1 from the family and ID 4 from the Macintosh English name.
  bool checked = false;
  for (const auto& rec : records) {
    if (rec.platform == 3 && rec.encoding == 1 && rec.language == 0x407 && rec.name_id == 4) {
      EXPECT_EQ(rec.text, Utf16("Mac Full Name"));
      checked = true;
    }
    if (rec.platform == 3 && rec.encoding == 1 && rec.language == 0x409 && rec.name_id == 6) {
      EXPECT_EQ(rec.text, Utf16("Fam-Italic"));
    }
    if (rec.platform == 3 && rec.encoding == 10 && rec.name_id == 1) {
      EXPECT_EQ(rec.text, Utf16("Fam"));
    }
  }
  // The expectations in the loop run only for records that exist; without this flag a missing ID 4
  // would pass unnoticed.
  EXPECT_TRUE(checked);
}

TEST(NameIdentityTest, ZeroLengthRecordIsReplacedInPlaceAndVersion1KeepsTags) {
  // Version 1 table: one language tag record and its string in storage.
  Bytes table;
  AppendBigEndian16(table, 1);
  AppendBigEndian16(table, 2);
  // Header 6, two records 24, then the tag count and one tag record 6: storage starts at 36. The
  // second record, the style, has length 0.
  AppendBigEndian16(table, 6 + 24 + 6);
  for (std::uint32_t v : {1u, 0u, 0u, 1u, 5u, 0u, 1u, 0u, 0u, 2u, 0u, 0u}) AppendBigEndian16(table, v);
  AppendBigEndian16(table, 1);  // langTagCount
  AppendBigEndian16(table, 5);
  AppendBigEndian16(table, 0);
  for (char c : std::string("Alpha")) table.push_back(static_cast<std::uint8_t>(c));
  auto r = RewriteMacintoshNameIdentity(table, "Alpha", "Bold");
  ASSERT_TRUE(r.has_value()) << r.message();
  EXPECT_EQ(ReadBigEndian16(*r, 2), 2);   // count unchanged
  EXPECT_EQ(ReadBigEndian16(*r, 4), 36);  // nothing appended to the directory
  EXPECT_EQ(Bytes(r->begin() + 30, r->begin() + 36), Bytes(table.begin() + 30, table.begin() + 36));
  EXPECT_EQ(Find(ReadRecords(*r), 1, 2), "Bold");

  // An appended record moves the storage by 12 and keeps the tag data.
  Bytes with_append = table;
  WriteBigEndian16(with_append, 2, 1);
  // Bytes 18 to 29 are the empty style record. Without it the style has to be appended, which
  // moves the storage from 24 to 36 and the tag count from byte 18 to 30.
  with_append.erase(with_append.begin() + 18, with_append.begin() + 30);
  WriteBigEndian16(with_append, 4, 6 + 12 + 6);
  r = RewriteMacintoshNameIdentity(with_append, "Alpha", "Bold");
  ASSERT_TRUE(r.has_value()) << r.message();
  EXPECT_EQ(ReadBigEndian16(*r, 4), 36);
  EXPECT_EQ(ReadBigEndian16(*r, 30), 1);
}

TEST(NameIdentityTest, RefusesBadTextAndTables) {
  Bytes table = NameTable({{1, 0, 0, 1, "Alpha"}});
  for (const char* family : {"", "Tab\tbed", "Del\x7F"}) {
    auto r = RewriteMacintoshNameIdentity(table, family, "Bold");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.code(), core::InvalidArgument);
    EXPECT_EQ(r.message(), "Invalid font identity text");
  }
  // Offset 50 points past the 5 bytes of storage. This is a Macintosh record in a Windows rewrite,
  // so records of the other platform are bounds-checked too.
  Bytes outside = table;
  WriteBigEndian16(outside, 6 + 10, 50);
  Bytes bad_version = table;
  WriteBigEndian16(bad_version, 0, 2);
  for (const Bytes& bad : {outside, bad_version, Bytes(5, 0)}) {
    auto r = RewriteWindowsNameIdentity(bad, "A", "B");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.code(), core::MalformedPdf);
    EXPECT_EQ(r.message(), "Invalid font name-table directory");
  }
  // Storage that cannot take another string.
  Bytes full = NameTable({{1, 0, 0, 1, std::string(65530, 'x')}});
  auto r = RewriteMacintoshNameIdentity(full, "Alpha", "Bold Style");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.code(), core::LimitExceeded);
  EXPECT_EQ(r.message(), "Font identity exceeds name-table storage");
}

TEST(NameTableIdentityTest, SymbolRecordsBecomeUnicodeAndIdentityIsShared) {
  Bytes both = NameTable({{3, 0, 0x409, 1, Utf16("Sym")}, {3, 1, 0x409, 1, Utf16("Uni")}});
  Bytes copy = both;
  ASSERT_TRUE(WriteNameTableIdentity(copy, "").has_value());
  EXPECT_EQ(copy, both);

  // The first symbol record for ID 1 turns into encoding 1. The second would then duplicate its
  // key, so it stays as it is; in the table above, the Unicode record already held that key.
  Bytes symbol_only = NameTable({{3, 1, 0x409, 2, Utf16("Regular")}, {3, 0, 0x409, 1, Utf16("Sym")}, {3, 0, 0x409, 1, Utf16("Sym2")}});
  ASSERT_TRUE(WriteNameTableIdentity(symbol_only, "").has_value());
  auto records = ReadRecords(symbol_only);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].encoding, 0);  // the second symbol record keeps encoding 0 and sorts first
  EXPECT_EQ(records[0].text, Utf16("Sym2"));
  EXPECT_EQ(records[1].encoding, 1);
  EXPECT_EQ(records[1].name_id, 1);
  EXPECT_EQ(records[2].name_id, 2);

  // The identity has 28 ASCII characters: 28 bytes in Macintosh records, 56 as UTF-16 in Windows
  // records. IDs 1, 4 and 6 are replaced, while the style in ID 2 keeps its text.
  const std::string identity = "PDFU0123456789ABCDEF01234567";
  Bytes table = NameTable({{1, 0, 0, 1, "Old"}, {1, 0, 0, 4, "Old Full"}, {3, 1, 0x409, 1, Utf16("Old")},
                           {3, 1, 0x409, 2, Utf16("Regular")}, {3, 1, 0x409, 6, Utf16("Old-PS")}});
  ASSERT_TRUE(WriteNameTableIdentity(table, identity).has_value());
  records = ReadRecords(table);
  for (const auto& rec : records) {
    if (rec.name_id == 2) {
      EXPECT_EQ(rec.text, Utf16("Regular"));
    } else if (rec.platform == 1) {
      EXPECT_EQ(rec.text.size(), 28u);
      EXPECT_EQ(rec.text, identity);
    } else {
      EXPECT_EQ(rec.text.size(), 56u);
      EXPECT_EQ(rec.text, Utf16(identity));
    }
  }
  EXPECT_EQ(ReadBigEndian16(table, 6 + 10), ReadBigEndian16(table, 6 + 12 + 10));  // one shared string

  Bytes truncated = NameTable({{1, 0, 0, 1, "x"}});
  // Twelve bytes hold the header and only half of the first record.
  truncated.resize(12);
  auto r = WriteNameTableIdentity(truncated, identity);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.message(), "Embedded font name records are truncated");
}

// The space counts as outside, like DEL and the two UTF-8 bytes of é; digits and capital letters
// are inside.
TEST(NameTableIdentityTest, VisibleAsciiPredicate) {
  EXPECT_FALSE(HasByteOutsideVisibleAscii("F0123456789AB"));
  EXPECT_TRUE(HasByteOutsideVisibleAscii("A B"));
  EXPECT_TRUE(HasByteOutsideVisibleAscii("A\x7F"));
  EXPECT_TRUE(HasByteOutsideVisibleAscii("\xC3\xA9"));
  EXPECT_FALSE(HasByteOutsideVisibleAscii(""));
}

}  // namespace
}  // namespace nxpdf::fonts
