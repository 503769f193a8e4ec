#include "docx/fonts/editable_coverage_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "docx/fonts/outline_fixture_fonts.h"

namespace nxpdf::docx {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// The fixture fonts map printable ASCII to a 500 x 700 box glyph and the
// space to an empty glyph; cov_empty_a.ttf maps U+0041 to a second, empty
// glyph (glyph 3), and cov_no_tilde.ttf leaves U+007E out.
TEST(BuildEditableFontCoverageTest, EmptyPrintableGlyphsLoseTheirMappings) {
  auto fonts = test::OutlineFixtureFonts();
  if (!fonts) GTEST_SKIP() << "python3-fonttools is not installed";
  struct Case {
    const char* file;
    std::set<std::uint32_t> kept;
    std::vector<std::uint32_t> removed;
    std::uint8_t covers_ascii;
  };
  const Case cases[] = {
      {"cov_full.ttf", {}, {}, 1},
      {"cov_empty_a.ttf", {}, {0x41}, 1},
      {"cov_empty_a.ttf", {0x41}, {}, 1},
      {"cov_no_tilde.ttf", {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.kept.empty() ? "" : " keeping U+0041"));
    const Bytes program = test::ReadFontFile(*fonts / c.file);
    auto coverage = BuildEditableFontCoverage(program, c.kept);
    ASSERT_TRUE(coverage) << coverage.message();
    EXPECT_EQ(coverage->removed_code_points, c.removed);
    EXPECT_EQ(coverage->covers_printable_ascii, c.covers_ascii);
    EXPECT_EQ(coverage->rebuilt_program.empty(), c.removed.empty());
    EXPECT_EQ(coverage->cmap_table.empty(), c.removed.empty());
    if (c.removed.empty()) continue;
    // FreeType reads the rebuilt program without the removed mapping and
    // with the others, the empty space included.
    EXPECT_EQ(test::UnicodeGlyph(coverage->rebuilt_program, 0x41), 0u);
    EXPECT_EQ(test::UnicodeGlyph(coverage->rebuilt_program, 0x42), 2u);
    EXPECT_EQ(test::UnicodeGlyph(coverage->rebuilt_program, 0x20), 1u);
    // The cmap table alone: version 0, then its encoding records.
    ASSERT_GE(coverage->cmap_table.size(), 4u);
    EXPECT_EQ(coverage->cmap_table[0] << 8 | coverage->cmap_table[1], 0);
  }
}

TEST(BuildEditableFontCoverageTest, UntrustworthyOrForbiddenProgramsAreRefused) {
  auto fonts = test::OutlineFixtureFonts();
  if (!fonts) GTEST_SKIP() << "python3-fonttools is not installed";
  const Bytes full = test::ReadFontFile(*fonts / "cov_full.ttf");
  std::set<std::uint32_t> too_many;
  for (std::uint32_t c = 0; c < 129; ++c) too_many.insert(0x100 + c);
  struct Case {
    const char* name;
    Bytes program;
    std::set<std::uint32_t> kept;
    core::ErrorCode code;
    const char* message;  // checked when set
  };
  const Case cases[] = {
      {"Macintosh charmap", test::ReadFontFile(*fonts / "cov_mac.ttf"), {}, core::Unsupported,
       "Unverified editable font charmap kind retained"},
      {"format 12 disagrees with format 4", test::ReadFontFile(*fonts / "cov_conflict.ttf"), {}, core::Unsupported,
       "Conflicting editable font Unicode mappings retained"},
      {"no subsetting", test::ReadFontFile(*fonts / "cov_no_subset.ttf"), {}, core::Unsupported,
       "Editable TrueType cmap preparation is not permitted"},
      {"CFF outlines", test::ReadFontFile(*fonts / "cff_budget.otf"), {}, core::Unsupported,
       "Editable TrueType cmap preparation is not permitted"},
      {"129 kept code points", full, too_many, core::LimitExceeded,
       "Editable font coverage exceeds its resource limit"},
      {"one byte over 64 MiB", Bytes(67108865, 0), {}, core::LimitExceeded,
       "Editable font coverage exceeds its resource limit"},
      {"truncated", Bytes(full.begin(), full.begin() + 60), {}, core::MalformedPdf, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto coverage = BuildEditableFontCoverage(c.program, c.kept);
    ASSERT_FALSE(coverage);
    EXPECT_EQ(coverage.code(), c.code) << coverage.message();
    if (c.message != nullptr) {
      EXPECT_EQ(coverage.message(), c.message);
    }
  }
}

}  // namespace
}  // namespace nxpdf::docx
