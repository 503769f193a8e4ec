// A ruled grid whose cells clip their text, one cell's right-aligned total
// set with a trailing blank that passes the cell's clip: the grid is a
// table of the text flow, not a box, whether or not a diagnostics report
// is asked for (the held page gives its glyphs back without one).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/docx_conversion.h"
#include "support/external_tool.h"
#include "support/standard_font_page.h"

namespace {

// A Letter page in Helvetica 10 pt: a grid of two rows (700 to 680 to 660)
// and two columns (72 to 200 to 328) in 0.5 pt rules, every cell's text
// clipped to its cell less a quarter point. "Total" is 22.23 pt wide and
// its blank 2.78: set from 303.77 its letters end at 326, inside the clip
// at 327.75, and the blank at 328.78, past it; "1,250" (25.02) ends at 326
// too.
std::vector<std::uint8_t> ClippedCellGridPdf() {
  std::string content = "0.5 w 0 G\n";
  for (const char* y : {"700", "680", "660"}) content += std::string("72 ") + y + " m 328 " + y + " l S\n";
  for (const char* x : {"72", "200", "328"}) content += std::string(x) + " 660 m " + x + " 700 l S\n";
  const auto cell = [](const std::string& clip, const std::string& at, const std::string& text) {
    return "q " + clip + " re W n BT /F1 10 Tf " + at + " Td (" + text + ") Tj ET Q\n";
  };
  content += cell("72.25 680.25 127.5 19.5", "76 686", "Plan");
  content += cell("200.25 680.25 127.5 19.5", "303.77 686", "Total ");
  content += cell("72.25 660.25 127.5 19.5", "76 666", "Alpha");
  content += cell("200.25 660.25 127.5 19.5", "300.98 666", "1,250");
  return nxpdf::test::StandardFontPage("Helvetica", content);
}

TEST(ClippedCellTableConversion, AGridWhoseTotalEndsInABlankPastItsClipFlowsAsATable) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const std::vector<std::uint8_t> pdf = ClippedCellGridPdf();
  for (const int mode : {0, 1}) {
    const auto xml = nxpdf::test::ConvertAndReadPart(pdf, "clipped-cell-grid-" + std::to_string(mode),
                                                     "word/document.xml", mode);
    ASSERT_TRUE(xml) << mode;
    const std::size_t table = xml->find("<w:tbl>");
    ASSERT_NE(table, std::string::npos) << mode;
    EXPECT_EQ(xml->find("txbxContent"), std::string::npos) << mode;
    for (const char* word : {"Plan", "Total", "Alpha", "1,250"}) {
      EXPECT_GT(xml->find(word), table) << mode << " " << word;
    }
  }
}

}  // namespace
