/*
 * Checks the two functions that edit a font's descriptive tables: one fills in missing names and
 * tables, the other renames the family. Small fonts are built in memory, passed through one of the
 * functions and read back at fixed OpenType offsets. Several rewritten fonts are also summed as a
 * whole, where 0xB1B0AFBA is the total that a correctly set checkSumAdjustment in head produces.
 */
#include "fonts/sfnt_desktop.h"

#include <gtest/gtest.h>

#include "fonts/sfnt_directory.h"
#include "fonts/sfnt_table.h"
#include "sfnt_test_fonts.h"

namespace nxpdf::fonts {
namespace {

using testing::Bytes;
using testing::Utf16;

using testing::TableBytes;

// Returns name ID and text of the platform 3 records, in table order. The 6-byte header holds the
// record count at 2 and the start of the string storage at 4; 12-byte records follow, so the
// record with index 2 starts at 6 + 24 = 30. The table must be well formed, since its offsets are
// used as read.
std::vector<std::pair<std::uint16_t, std::string>> WindowsNames(const Bytes& name) {
  std::vector<std::pair<std::uint16_t, std::string>> out;
  const std::size_t count = ReadBigEndian16(name, 2), storage = ReadBigEndian16(name, 4);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 6 + 12 * i;
    if (ReadBigEndian16(name, at) != 3) continue;
    const std::size_t length = ReadBigEndian16(name, at + 8), offset = ReadBigEndian16(name, at + 10);
    std::string text;
    // Windows strings are UTF-16BE, so starting at 1 and stepping by 2 keeps the low byte of each
    // unit: 00 46 00 61 gives "Fa". This is exact for ASCII names.
    for (std::size_t k = 1; k < length; k += 2) text.push_back(static_cast<char>(name[storage + offset + k]));
    out.emplace_back(ReadBigEndian16(name, at + 6), text);
  }
  return out;
}

// A font without some of name, OS/2 and post, with a DSIG table.
Bytes PartialFont(bool name, bool os2, bool post, std::uint16_t units = 1000) {
  // These numbers come back in generated tables: the box gives the OS/2 win values and the hhea
  // gap of 90 gives the typo line gap. The box differs from the hhea 850 and -250, so mixing up
  // the two sources shows.
  testing::HeadFields head;
  head.units_per_em = units;
  head.y_min = -300;
  head.y_max = 900;
  testing::TableList tables = {{"DSIG", Bytes(8, 1)},
                               {"head", testing::HeadTable(head)},
                               {"hhea", testing::HheaTable(850, -250, 90)},
                               {"maxp", testing::MaxpTable(1)}};
  if (name) tables.emplace_back("name", testing::NameTable({{3, 1, 0x409, 1, Utf16("Keep")}}));
  if (os2) tables.emplace_back("OS/2", testing::Os2Table());
  if (post) tables.emplace_back("post", testing::PostTableV3());
  return testing::BuildProgram(tables);
}

TEST(DesktopMetadataTest, CompleteProgramIsCopiedOrCompleted) {
  const Bytes complete = testing::BuildProgram(
      {{"DSIG", Bytes(8, 1)},
       {"OS/2", testing::Os2Table()},
       {"head", testing::HeadTable()},
       {"name", testing::NameTable({{1, 0, 0, 1, "Fam"}, {1, 0, 0, 2, "Bold"}, {3, 1, 0x409, 1, Utf16("Fam")},
                                    {3, 1, 0x409, 2, Utf16("Bold")}, {3, 1, 0x409, 3, Utf16("Fam Bold")},
                                    {3, 1, 0x409, 4, Utf16("Fam Bold")}, {3, 1, 0x409, 6, Utf16("Fam-Bold")}})},
       {"post", testing::PostTableV3()}});
  auto same = CompleteDesktopFontMetadata(complete, "Fallback", true, false);
  ASSERT_TRUE(same.has_value()) << same.message();
  EXPECT_EQ(*same, complete);

  // Name IDs 2, 3, 4 and 6 are missing, yet the font stays as it is: its family name is U+00E9,
  // outside ASCII. The explicit length keeps the leading zero byte, at which a plain C string
  // would end.
  const Bytes non_ascii = testing::BuildProgram({{"OS/2", testing::Os2Table()}, {"head", testing::HeadTable()},
                                                 {"name", testing::NameTable({{3, 1, 0x409, 1, std::string("\0\xE9", 2)}})},
                                                 {"post", testing::PostTableV3()}});
  auto unchanged = CompleteDesktopFontMetadata(non_ascii, "Fallback", false, false);
  ASSERT_TRUE(unchanged.has_value());
  EXPECT_EQ(*unchanged, non_ascii);

  const Bytes incomplete_names = testing::BuildProgram({{"OS/2", testing::Os2Table()}, {"head", testing::HeadTable()},
                                                        {"name", testing::NameTable({{3, 1, 0x409, 1, Utf16("Fam")}})},
                                                        {"post", testing::PostTableV3()}});
  auto completed = CompleteDesktopFontMetadata(incomplete_names, "Fallback", false, true);
  ASSERT_TRUE(completed.has_value()) << completed.message();
  // The existing family wins over the fallback. The style stands alone in ID 2, follows a space in
  // IDs 3 and 4, and follows a hyphen in the PostScript name, ID 6.
  EXPECT_EQ(WindowsNames(TableBytes(*completed, "name")),
            (std::vector<std::pair<std::uint16_t, std::string>>{{1, "Fam"}, {2, "Italic"}, {3, "Fam Italic"},
                                                                {4, "Fam Italic"}, {6, "Fam-Italic"}}));
  EXPECT_EQ(ComputeSfntChecksum(*completed), 0xB1B0AFBAu);
}

// Leaves out one table per call, so a wrong value points at the code that generates that table.
TEST(DesktopMetadataTest, GeneratesMissingTables) {
  auto out = CompleteDesktopFontMetadata(PartialFont(true, true, false), "F0123456789AB", true, false);
  ASSERT_TRUE(out.has_value()) << out.message();
  const Bytes post = TableBytes(*out, "post");
  ASSERT_EQ(post.size(), 32u);
  EXPECT_EQ(ReadBigEndianS16(post, 8), -100);
  EXPECT_EQ(ReadBigEndianS16(post, 10), 50);
  // The existing name table holds just a family name and must still come through byte for byte.
  // DSIG is dropped because a signature no longer matches once the font's bytes change.
  EXPECT_EQ(TableBytes(*out, "name"), TableBytes(PartialFont(true, true, false), "name"));
  EXPECT_TRUE(TableBytes(*out, "DSIG").empty());
  EXPECT_EQ(ComputeSfntChecksum(*out), 0xB1B0AFBAu);

  struct Os2Case {
    bool bold, italic;
    std::uint16_t weight, selection;
  };
  // In fsSelection 0x0040 is the regular bit, while 0x0021 joins italic (0x0001) and bold
  // (0x0020).
  for (const Os2Case& c : {Os2Case{false, false, 400, 0x0040}, Os2Case{true, true, 700, 0x0021}}) {
    out = CompleteDesktopFontMetadata(PartialFont(true, false, true, 2048), "Fam", c.bold, c.italic);
    ASSERT_TRUE(out.has_value()) << out.message();
    const Bytes os2 = TableBytes(*out, "OS/2");
    ASSERT_EQ(os2.size(), 86u);
    // Half of 2048 units per em; a constant that suits the default 1000 would fail here.
    EXPECT_EQ(ReadBigEndian16(os2, 2), 1024);
    EXPECT_EQ(ReadBigEndian16(os2, 4), c.weight);
    EXPECT_EQ(ReadBigEndian16(os2, 62), c.selection);
    // Win descent is stored as a positive distance, so a y_min of -300 becomes 300.
    EXPECT_EQ(ReadBigEndian16(os2, 74), 900);
    EXPECT_EQ(ReadBigEndian16(os2, 76), 300);
    EXPECT_EQ(ReadBigEndianS16(os2, 72), 90);
  }

  out = CompleteDesktopFontMetadata(PartialFont(false, true, true), "F1", true, true);
  ASSERT_TRUE(out.has_value()) << out.message();
  // With no name table the fallback family is used. ID 6 is then the bare family with no style
  // suffix, unlike "Fam-Italic" in the test above.
  EXPECT_EQ(WindowsNames(TableBytes(*out, "name")),
            (std::vector<std::pair<std::uint16_t, std::string>>{{1, "F1"}, {2, "Bold Italic"}, {3, "F1 Bold Italic"},
                                                                {4, "F1 Bold Italic"}, {6, "F1"}, {16, "F1"},
                                                                {17, "Bold Italic"}}));
  EXPECT_EQ(ParseSfntTableDirectory(*out)->family_name, "F1");

  for (const char* bad : {"Has Space", "", "0123456789012345678901234567890X"}) {
    auto r = CompleteDesktopFontMetadata(PartialFont(false, true, true), bad, false, false);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.code(), core::MalformedPdf);
    EXPECT_EQ(r.message(), "Cannot complete desktop font metadata");
  }
  // A full hhea table has 36 bytes, so this one is a single byte short.
  const Bytes short_hhea = testing::BuildProgram({{"head", testing::HeadTable()}, {"hhea", Bytes(35, 0)}});
  EXPECT_FALSE(CompleteDesktopFontMetadata(short_hhea, "Fam", false, false).has_value());
}

// A macStyle of 3 means bold and italic, which disagrees with the Windows subfamily "Regular". The
// first font shows that the Windows name is preferred; the second has no Windows subfamily, so the
// style comes from macStyle.
TEST(FamilyAliasTest, RenamesFamilyAndCompletesMacintoshStyle) {
  testing::HeadFields head;
  head.mac_style = 3;
  const Bytes names = testing::NameTable({{1, 0, 0, 1, "Old"}, {3, 1, 0x409, 1, Utf16("Old")},
                                          {3, 1, 0x409, 4, Utf16("Old Full")}, {3, 1, 0x409, 2, Utf16("Regular")}});
  const Bytes font = testing::BuildProgram({{"DSIG", Bytes(8, 1)}, {"head", testing::HeadTable(head)}, {"name", names}});
  // The longest alias accepted; the loop further down shows 32 characters refused.
  const std::string alias(31, 'A');
  auto out = ApplyEmbeddedFontFamilyAlias(font, alias);
  ASSERT_TRUE(out.has_value()) << out.message();
  EXPECT_EQ(ParseSfntTableDirectory(*out)->family_name, alias);
  // A rename keeps DSIG, whereas completing a font drops it.
  EXPECT_FALSE(TableBytes(*out, "DSIG").empty());
  EXPECT_EQ(ComputeSfntChecksum(*out), 0xB1B0AFBAu);
  // The Macintosh group gains name ID 2 from the Windows subfamily name.
  const Bytes name = TableBytes(*out, "name");
  bool found = false;
  for (std::size_t i = 0; i < ReadBigEndian16(name, 2); ++i) {
    const std::size_t at = 6 + 12 * i;
    if (ReadBigEndian16(name, at) == 1 && ReadBigEndian16(name, at + 6) == 2) {
      // Macintosh strings hold one byte per character, so they compare with plain text directly.
      const std::size_t off = ReadBigEndian16(name, 4) + ReadBigEndian16(name, at + 10);
      EXPECT_EQ(std::string(name.begin() + off, name.begin() + off + ReadBigEndian16(name, at + 8)), "Regular");
      found = true;
    }
  }
  EXPECT_TRUE(found);

  const Bytes no_windows_style = testing::BuildProgram(
      {{"head", testing::HeadTable(head)}, {"name", testing::NameTable({{1, 0, 0, 1, "Old"}})}});
  out = ApplyEmbeddedFontFamilyAlias(no_windows_style, "PDFO0123");
  ASSERT_TRUE(out.has_value());
  EXPECT_NE(std::search(out->begin(), out->end(), std::begin("Bold Italic"), std::end("Bold Italic") - 1), out->end());

  for (const std::string& bad : {std::string(32, 'A'), std::string("A B"), std::string()}) {
    auto r = ApplyEmbeddedFontFamilyAlias(font, bad);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.code(), core::InvalidArgument);
    EXPECT_EQ(r.message(), "Invalid embedded font family alias");
  }
  // The name table is valid here, so the 10-byte head alone causes the refusal.
  auto r = ApplyEmbeddedFontFamilyAlias(testing::BuildProgram({{"head", Bytes(10, 0)}, {"name", names}}), "Alias");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.message(), "Embedded font head table is truncated");
  r = ApplyEmbeddedFontFamilyAlias(testing::BuildProgram({{"head", testing::HeadTable()}}), "Alias");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.message(), "Embedded font has no name table");
}

}  // namespace
}  // namespace nxpdf::fonts
