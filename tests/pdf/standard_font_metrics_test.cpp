/*
 * Checks a lookup of glyph metrics by font name and the character-code widths that are derived
 * from it. FindStandardFontMetrics must return a range sorted by glyph name, or an empty one when
 * the name is not exactly a standard one. ApplyStandardFontWidths is run on fresh FontResource
 * objects, and the tests read back the widths map it fills from the font name, the boolean
 * argument, the base encoding and the glyph names by code.
 */
#include "pdf/standard_font_metrics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace nxpdf::pdf {
namespace {

TEST(StandardFontMetricsTest, SetsForTheFourteenNames) {
  struct Case {
    const char* name;
    std::size_t glyphs;
  } cases[] = {{"Courier", 315},     {"Courier-BoldOblique", 315}, {"Helvetica", 315},    {"Helvetica-Bold", 315},
               {"Times-Roman", 315}, {"Times-BoldItalic", 315},    {"Symbol", 190},       {"ZapfDingbats", 202}};
  for (const auto& c : cases) {
    auto set = FindStandardFontMetrics(c.name);
    EXPECT_EQ(set.size(), c.glyphs) << c.name;
    EXPECT_TRUE(std::is_sorted(set.begin(), set.end(),
                               [](const auto& a, const auto& b) { return a.name < b.name; }))
        << c.name;
  }
  // Comparing data pointers, not contents, requires the oblique face to reuse the upright table
  // instead of carrying a copy.
  EXPECT_EQ(FindStandardFontMetrics("Helvetica-Oblique").data(), FindStandardFontMetrics("Helvetica").data());
  // Matching is exact: a style suffix after a comma, a subset prefix or a different case is enough
  // to get an empty range.
  for (const char* other : {"Arial", "Helvetica,Bold", "ABCDEF+Helvetica", "helvetica", ""}) {
    EXPECT_TRUE(FindStandardFontMetrics(other).empty()) << other;
  }
  for (const auto& metric : FindStandardFontMetrics("Courier-Bold")) EXPECT_EQ(metric.width, 600) << metric.name;
}

TEST(StandardFontMetricsTest, HelveticaWidthsFollowTheBaseEncoding) {
  FontResource win;
  ASSERT_TRUE(ApplyStandardFontWidths(win, "Helvetica", false));
  EXPECT_EQ(win.widths.at(65), 667);
  EXPECT_EQ(win.widths.at(32), 278);
  EXPECT_EQ(win.widths.at(39), 191);  // quotesingle
  EXPECT_EQ(win.widths.at(128), 556);  // Euro
  EXPECT_FALSE(win.widths.count(31));
  FontResource standard;
  // The same code can name different glyphs: 39 is 191 wide above but 222 here, and 128 has no
  // glyph at all in StandardEncoding. The true argument makes base_encoding count.
  standard.base_encoding = StandardEncoding;
  ASSERT_TRUE(ApplyStandardFontWidths(standard, "Helvetica", true));
  EXPECT_EQ(standard.widths.at(39), 222);  // quoteright
  EXPECT_FALSE(standard.widths.count(128));
  FontResource oblique;
  ASSERT_TRUE(ApplyStandardFontWidths(oblique, "Helvetica-Oblique", false));
  EXPECT_EQ(oblique.widths, win.widths);
}

TEST(StandardFontMetricsTest, CourierGivesEveryNamedCode600) {
  FontResource font;
  ASSERT_TRUE(ApplyStandardFontWidths(font, "Courier-Bold", false));
  EXPECT_EQ(font.widths.size(), 224u);  // WinAnsi names every code from 32 to 255
  for (const auto& [code, width] : font.widths) EXPECT_EQ(width, 600) << code;
}

TEST(StandardFontMetricsTest, SymbolicFontsUseBuiltInCodes) {
  FontResource builtin;
  ASSERT_TRUE(ApplyStandardFontWidths(builtin, "Symbol", false));
  EXPECT_EQ(builtin.widths.at(65), 722);  // Alpha
  FontResource differences;
  // Differences win over the font's built-in code, so 65 changes from Alpha at 722 to beta at 549.
  differences.encoding_glyph_names[65] = "beta";
  differences.encoding_glyph_names[5] = "Alpha";  // below 32 only through Differences
  ASSERT_TRUE(ApplyStandardFontWidths(differences, "Symbol", false));
  EXPECT_EQ(differences.widths.at(65), 549);
  EXPECT_EQ(differences.widths.at(5), 722);
  FontResource named;
  // With true, code 65 is looked up through the base encoding as "A" instead of through the font's
  // built-in codes.
  ASSERT_TRUE(ApplyStandardFontWidths(named, "Symbol", true));
  EXPECT_FALSE(named.widths.count(65));  // "A" is not a Symbol glyph
  FontResource dingbats;
  ASSERT_TRUE(ApplyStandardFontWidths(dingbats, "ZapfDingbats", false));
  EXPECT_EQ(dingbats.widths.at(32), 278);
  EXPECT_EQ(dingbats.widths.at(33), 974);  // a1
}

TEST(StandardFontMetricsTest, KeepsExistingWidthsAndRefusesOtherNames) {
  FontResource font;
  font.widths[65] = 1234;
  ASSERT_TRUE(ApplyStandardFontWidths(font, "Times-Roman", false));
  EXPECT_EQ(font.widths.at(65), 1234);
  EXPECT_EQ(font.widths.at(66), 667);
  for (const char* other : {"Arial", "Helvetica,Bold", "ABCDEF+Helvetica"}) {
    FontResource untouched;
    // The sentinel entry shows that a refused name leaves the map as it was, with neither
    // additions nor a reset.
    untouched.widths[1] = 5;
    EXPECT_FALSE(ApplyStandardFontWidths(untouched, other, false)) << other;
    EXPECT_EQ(untouched.widths.size(), 1u);
  }
}

}  // namespace
}  // namespace nxpdf::pdf
