// A table of right-aligned and centred number columns in a font the package does not
// embed: a renderer that draws a wider substitute still shows every number
// whole on its line. Checked on the package and, when LibreOffice is
// installed, on its rendering through pdftotext.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "support/docx_conversion.h"
#include "support/external_tool.h"
#include "support/rendered_words.h"
#include "support/unembedded_font_page.h"

namespace {

// Five rows of three columns in Tahoma 9 pt, not embedded (digits 546
// units, as Tahoma's own widths): a left-aligned first column at x 72, a
// number column centred on x 200 and a right-aligned one ending at x 350.
const char* const kRows[5][3] = {{"101", "39784", "7"},
                                 {"2", "18723600", "1074935"},
                                 {"3003", "14", "90210"},
                                 {"44", "606", "31415"},
                                 {"5", "2718", "8"}};

std::vector<std::uint8_t> NumberColumnsPdf() {
  std::string content;
  double y = 700.0;
  for (const auto& row : kRows) {
    char line[96];
    std::snprintf(line, sizeof line, "BT /F1 9 Tf 72 %.0f Td (%s) Tj ET\n", y, row[0]);
    content += line;
    for (int c = 1; c < 3; ++c) {
      const double width = 0.546 * 9.0 * static_cast<double>(std::string(row[c]).size());
      const double left = c == 1 ? 200.0 - 0.5 * width : 350.0 - width;
      std::snprintf(line, sizeof line, "BT /F1 9 Tf %.3f %.0f Td (%s) Tj ET\n", left, y, row[c]);
      content += line;
    }
    y -= 14.0;
  }
  return nxpdf::test::UnembeddedTahomaPage(content, 612, 792);
}

TEST(NumberColumnsConversion, EveryNumberReadsWholeWithAWiderSubstituteFont) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const std::vector<std::uint8_t> pdf = NumberColumnsPdf();
  const auto xml = nxpdf::test::ConvertAndReadPart(pdf, "number-columns");
  ASSERT_TRUE(xml);
  ASSERT_EQ(nxpdf::test::CountOccurrences(*xml, "<w:tbl>"), 1u) << *xml;
  // The first column's lines keep their left edge, the second column's
  // their centre and the third's their right edge; the cell's room beyond
  // that is left free (for the centred column, on the side nearer its edge).
  static const std::regex cell(
      "<w:tc>.*?<w:left w:w=\"([0-9]+)\".*?<w:right w:w=\"([0-9]+)\".*?<w:jc w:val=\"([a-z]+)\"");
  std::vector<std::string> written;
  for (auto m = std::sregex_iterator(xml->begin(), xml->end(), cell); m != std::sregex_iterator(); ++m) {
    const bool free_left = (*m)[1] == "0", free_right = (*m)[2] == "0";
    written.push_back(std::string((*m)[3]) + (free_left ? " free-left" : "") + (free_right ? " free-right" : ""));
  }
  ASSERT_EQ(written.size(), 15u);
  for (std::size_t k = 0; k < written.size(); ++k) {
    const std::string& w = written[k];
    switch (k % 3) {
      case 0: EXPECT_EQ(w, "left free-right") << "row " << k / 3; break;
      case 1: EXPECT_TRUE(w == "center free-left" || w == "center free-right") << "row " << k / 3 << ": " << w; break;
      default: EXPECT_EQ(w, "right free-left") << "row " << k / 3;
    }
  }

  const auto words = nxpdf::test::SourceAndRenderedPlaces(pdf, "number-columns");
  if (!words) GTEST_SKIP() << "soffice or pdftotext is not installed";
  const auto& [source, seen] = *words;
  for (const auto& row : kRows) {
    for (const char* number : row) {
      ASSERT_TRUE(source.contains(number)) << number;
      ASSERT_TRUE(seen.contains(number)) << number << " is not seen whole";
      // On the source's line: within a third of the 9 pt size.
      EXPECT_NEAR(seen.at(number)[3] - seen.at(kRows[0][0])[3], source.at(number)[3] - source.at(kRows[0][0])[3], 3.0)
          << number;
    }
  }
}

}  // namespace
