#include "docx/fonts/outline_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "docx/fonts/outline_fixture_fonts.h"

namespace nxpdf::docx {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

constexpr std::uint64_t kPolicyBudget = 33554432;

fs::path FixtureFonts() {
  auto folder = test::OutlineFixtureFonts();
  return folder ? *folder : fs::path();
}

// Overwrites a big-endian 16-bit field of a table, found through the table
// directory.
void PatchTable16(Bytes& program, const char* tag, std::size_t field, std::uint16_t value) {
  const std::size_t tables = program[4] << 8 | program[5];
  for (std::size_t i = 0; i < tables; ++i) {
    const std::size_t record = 12 + 16 * i;
    if (std::memcmp(&program[record], tag, 4) != 0) continue;
    const std::size_t offset = static_cast<std::size_t>(program[record + 8]) << 24 | program[record + 9] << 16 |
                               program[record + 10] << 8 | program[record + 11];
    program[offset + field] = static_cast<std::uint8_t>(value >> 8);
    program[offset + field + 1] = static_cast<std::uint8_t>(value);
    return;
  }
  FAIL() << "no table " << tag;
}

bool IsTrueTypeProgram(const Bytes& program) {
  return program.size() >= 4 && program[0] == 0 && program[1] == 1 && program[2] == 0 && program[3] == 0;
}

// The converted program must read in FreeType like the source: the same
// glyphs (plus the added space when the source had none), each glyph's
// outline box within one unit and the same advance, TrueType winding.
void ExpectSameGlyphs(const Bytes& source, const Bytes& converted) {
  const test::FreeTypeReading before = test::ReadWithFreeType(source);
  const test::FreeTypeReading after = test::ReadWithFreeType(converted);
  ASSERT_TRUE(before.opened && after.opened);
  EXPECT_TRUE(IsTrueTypeProgram(converted));
  const long added = before.space_glyph == 0 ? 1 : 0;
  ASSERT_EQ(after.glyph_count, before.glyph_count + added);
  int compared = 0;
  for (long g = 0; g < before.glyph_count; ++g) {
    SCOPED_TRACE("glyph " + std::to_string(g));
    const FT_BBox& a = before.boxes[g];
    const FT_BBox& b = after.boxes[g];
    EXPECT_NEAR(a.xMin, b.xMin, 1);
    EXPECT_NEAR(a.yMin, b.yMin, 1);
    EXPECT_NEAR(a.xMax, b.xMax, 1);
    EXPECT_NEAR(a.yMax, b.yMax, 1);
    EXPECT_EQ(before.advances[g], after.advances[g]);
    if (a.xMax > a.xMin) {
      EXPECT_NE(after.orientations[g], FT_ORIENTATION_POSTSCRIPT);
      ++compared;
    }
    if (::testing::Test::HasFailure()) return;  // one glyph's report is enough
  }
  EXPECT_GT(compared, before.glyph_count / 2);
}

TEST(ConvertEmbeddedFontOutlinesTest, PostScriptOutlineFontBecomesTrueTypeWithTheSameGlyphs) {
  if (!fs::exists(test::kNimbusSans)) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  const Bytes source = test::ReadFontFile(test::kNimbusSans);
  double space_em = -1;
  auto converted = ConvertEmbeddedFontOutlines(source, &space_em, kPolicyBudget);
  ASSERT_TRUE(converted) << converted.message();
  ExpectSameGlyphs(source, *converted);
  const test::FreeTypeReading reading = test::ReadWithFreeType(source);
  ASSERT_NE(reading.space_glyph, 0u);
  EXPECT_DOUBLE_EQ(space_em, static_cast<double>(reading.advances[reading.space_glyph]) / reading.units_per_em);
}

TEST(ConvertEmbeddedFontOutlinesTest, CidKeyedSubsetLoadsEachGlyphByItsCid) {
  const fs::path fonts = FixtureFonts();
  if (fonts.empty()) GTEST_SKIP() << "python3-fonttools is not installed";
  if (!fs::exists(fonts / "cjk300.otf")) GTEST_SKIP() << "fonts-noto-cjk is not installed";
  const Bytes source = test::ReadFontFile(fonts / "cjk300.otf");
  const test::FreeTypeReading reading = test::ReadWithFreeType(source);
  ASSERT_EQ(reading.glyph_count, 300);
  // The subset keeps the collection's CIDs, so loading by glyph index would
  // give other glyphs.
  ASSERT_EQ(reading.cids.size(), 300u);
  EXPECT_NE(reading.cids[200], 200u);
  auto converted = ConvertEmbeddedFontOutlines(source, nullptr, kPolicyBudget);
  ASSERT_TRUE(converted) << converted.message();
  ExpectSameGlyphs(source, *converted);
}

TEST(ConvertEmbeddedFontOutlinesTest, SpaceGlyphAndItsAdvance) {
  const fs::path fonts = FixtureFonts();
  if (fonts.empty()) GTEST_SKIP() << "python3-fonttools is not installed";
  struct Case {
    const char* file;
    unsigned space_glyph;  // in the result
    long space_advance;    // font units
    double space_em;
  };
  const Case cases[] = {
      // Mapped space of 250 units at 1000 per em; the font needs no repair.
      {"tt_space.ttf", 1, 250, 0.25},
      // Fixed pitch, 90 of 100 glyphs 600 wide: the common advance.
      {"tt_mono90.ttf", 100, 600, 0.6},
      // 89 of 100: half the letter n (600).
      {"tt_mono89.ttf", 100, 300, 0.3},
      // Neither space nor n: a quarter of 1001 units, rounded down.
      {"tt_no_space_no_n.ttf", 2, 250, 250.0 / 1001},
      // Half of an n 555 wide, truncated.
      {"tt_no_space_n555.ttf", 2, 277, 0.277},
      // The CFF font has no space: the second pass adds one, a quarter em.
      {"cff_budget.otf", 18, 250, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes source = test::ReadFontFile(fonts / c.file);
    double space_em = -1;
    auto converted = ConvertEmbeddedFontOutlines(source, &space_em, kPolicyBudget);
    ASSERT_TRUE(converted) << converted.message();
    EXPECT_DOUBLE_EQ(space_em, c.space_em);
    const test::FreeTypeReading after = test::ReadWithFreeType(*converted);
    ASSERT_TRUE(after.opened);
    EXPECT_EQ(after.space_glyph, c.space_glyph);
    ASSERT_LT(c.space_glyph, after.advances.size());
    EXPECT_EQ(after.advances[c.space_glyph], c.space_advance);
    EXPECT_EQ(after.boxes[c.space_glyph].xMax, 0);  // blank
  }
  // A TrueType font with a space and nothing to repair comes back as it was.
  const Bytes plain = test::ReadFontFile(fonts / "tt_space.ttf");
  auto same = ConvertEmbeddedFontOutlines(plain, nullptr, kPolicyBudget);
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, plain);
}

TEST(ConvertEmbeddedFontOutlinesTest, CffPointBudgetNamesTheGlyphAndThePointsBeforeIt) {
  const fs::path fonts = FixtureFonts();
  if (fonts.empty()) GTEST_SKIP() << "python3-fonttools is not installed";
  const Bytes source = test::ReadFontFile(fonts / "cff_budget.otf");
  // Glyphs 1 to 16 are squares: four corners and the closing point, 80
  // points in all; glyph 17 is a 40-gon, 41 points. 8 bytes per point.
  auto fits = ConvertEmbeddedFontOutlines(source, nullptr, 8 * 121);
  EXPECT_TRUE(fits) << fits.message();
  auto short_by_one = ConvertEmbeddedFontOutlines(source, nullptr, 8 * 120);
  ASSERT_FALSE(short_by_one);
  EXPECT_EQ(short_by_one.code(), core::LimitExceeded);
  EXPECT_EQ(short_by_one.message(), "CFF outline budget exceeded at glyph 17 after 80 points");
}

TEST(ConvertEmbeddedFontOutlinesTest, HostileProgramsGetTheirCodedError) {
  const fs::path fonts = FixtureFonts();
  if (fonts.empty()) GTEST_SKIP() << "python3-fonttools is not installed";
  const Bytes tt = test::ReadFontFile(fonts / "tt_space.ttf");
  const Bytes cff = test::ReadFontFile(fonts / "cff_budget.otf");
  Bytes truncated(tt.begin(), tt.begin() + 100);
  Bytes cff_no_units = cff;
  PatchTable16(cff_no_units, "head", 18, 0);
  Bytes cff_short_count = cff;
  PatchTable16(cff_short_count, "maxp", 4, 17);
  Bytes restricted = tt;
  PatchTable16(restricted, "OS/2", 8, 0x0002);
  struct Case {
    const char* name;
    Bytes program;
    core::ErrorCode code;
    const char* message;  // checked when set
  };
  const Case cases[] = {
      {"one byte over 64 MiB", Bytes(67108865, 0), core::LimitExceeded, "Embedded font exceeds the resource limit"},
      {"truncated table directory", truncated, core::MalformedPdf, nullptr},
      {"CFF with zero units per em", cff_no_units, core::MalformedPdf, nullptr},
      {"maxp disagrees with the CFF glyphs", cff_short_count, core::MalformedPdf,
       "CFF and SFNT glyph counts disagree"},
      {"bitmap-only embedding", test::ReadFontFile(fonts / "tt_bitmap_only.ttf"), core::Unsupported,
       "Font embedding permissions forbid outline conversion"},
      {"restricted embedding", restricted, core::Unsupported, "Font embedding permissions forbid outline conversion"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double space_em = -1;
    auto converted = ConvertEmbeddedFontOutlines(c.program, &space_em, kPolicyBudget);
    ASSERT_FALSE(converted);
    EXPECT_EQ(converted.code(), c.code) << converted.message();
    if (c.message != nullptr) {
      EXPECT_EQ(converted.message(), c.message);
    }
    EXPECT_EQ(space_em, 0.0);  // set to 0 at entry
  }
  // Exactly 64 MiB passes the size check: a real font with zeros after it.
  Bytes padded = tt;
  padded.resize(67108864, 0);
  auto at_limit = ConvertEmbeddedFontOutlines(padded, nullptr, kPolicyBudget);
  EXPECT_TRUE(at_limit) << at_limit.message();
}

}  // namespace
}  // namespace nxpdf::docx
