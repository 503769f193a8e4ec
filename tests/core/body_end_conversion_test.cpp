// A ruled table whose foot lies near the foot of the last page flows as a
// Word table of the body, and the body after it ends with a paragraph that
// takes no room: a body cannot end in a table, and the paragraph a renderer
// adds after one takes a line of the default size, which pushes it onto a
// blank page of its own. Read on the package and on LibreOffice's rendering.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/docx_conversion.h"
#include "support/rendered_words.h"
#include "support/standard_font_page.h"

namespace {

// A title and two lines of Helvetica, then a 4 x 3 grid of stroked rules
// 24 pt a row and 150 pt a column from x 72, whose bottom rule lies
// `foot_gap` points above the page's foot, each cell holding "Cell rc" on a
// baseline `rise` points above the cell's bottom rule.
std::vector<std::uint8_t> TableAtFootPdf(double foot_gap, double rise = 8.0) {
  std::string content = "BT /F1 14 Tf 72 720 Td (Quarterly figures) Tj ET\n"
                        "BT /F1 11 Tf 72 690 Td (Each district reports its figures below.) Tj ET\n"
                        "BT /F1 11 Tf 72 676 Td (The table ends near the foot of the page.) Tj ET\n"
                        "0.5 w\n";
  const double top = foot_gap + 4 * 24.0;
  for (int r = 0; r <= 4; ++r) {
    const double y = foot_gap + 24.0 * r;
    content += "72 " + std::to_string(y) + " m 522 " + std::to_string(y) + " l S\n";
  }
  for (int c = 0; c <= 3; ++c) {
    const double x = 72.0 + 150.0 * c;
    content += std::to_string(x) + " " + std::to_string(foot_gap) + " m " + std::to_string(x) + " " +
               std::to_string(top) + " l S\n";
  }
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) {
      content += "BT /F1 11 Tf " + std::to_string(78 + 150 * c) + " " + std::to_string(top - 24.0 * (r + 1) + rise) +
                 " Td (Cell " + std::to_string(r) + std::to_string(c) + ") Tj ET\n";
    }
  }
  return nxpdf::test::StandardFontPage("Helvetica", content);
}

// Laid out by LibreOffice: one page (a blank one counts too), every cell
// read on it. Nothing to check without LibreOffice.
void ExpectOnePageWithEveryCell(const std::vector<std::uint8_t>& pdf, const std::string& name, int mode) {
  const auto pair = nxpdf::test::SourceAndRenderedWords(pdf, name, false, mode);
  if (!pair) return;
  EXPECT_EQ(pair->rendered_pages, 1);
  for (int r = 0; r < 4; ++r) {
    for (int col = 0; col < 3; ++col) {
      const std::string word = std::to_string(r) + std::to_string(col);
      EXPECT_TRUE(std::any_of(pair->rendered.begin(), pair->rendered.end(),
                              [&](const nxpdf::test::BoxedWord& w) { return w.text == word; }))
          << word;
    }
  }
}

TEST(BodyEndConversion, TableAtThePageFootEndsTheBodyWithAParagraphOfNoHeight) {
  struct Case {
    const char* name;
    double foot_gap;
    int mode;
  };
  const Case cases[] = {{"30 pt above the foot", 30.0, 0}, {"reflowed", 30.0, 1}, {"14 pt above the foot", 14.0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> pdf = TableAtFootPdf(c.foot_gap);
    const std::optional<std::string> xml =
        nxpdf::test::ConvertAndReadPart(pdf, std::string("body-end-") + std::to_string(c.mode), "word/document.xml",
                                        c.mode);
    ASSERT_TRUE(xml);
    // One Word table, in the body and not in a box.
    EXPECT_EQ(nxpdf::test::CountOccurrences(*xml, "<w:tbl>"), 1u);
    EXPECT_EQ(nxpdf::test::CountOccurrences(*xml, "<w:txbxContent>"), 0u);
    // After the table the body holds one paragraph before its section
    // properties: no text, no spacing, an exact line of at most 1 pt.
    const std::size_t table_end = xml->rfind("</w:tbl>");
    const std::size_t section = xml->rfind("<w:sectPr>");
    ASSERT_NE(table_end, std::string::npos);
    ASSERT_NE(section, std::string::npos);
    ASSERT_LT(table_end, section);
    const std::string tail = xml->substr(table_end + 8, section - table_end - 8);
    static const std::regex closing(
        "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"([0-9]+)\" w:lineRule=\"exact\"/></w:pPr></w:p>");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(tail, m, closing)) << tail;
    EXPECT_LE(std::stoi(m[1]), 20);

    ExpectOnePageWithEveryCell(pdf, std::string("body-end-r") + std::to_string(c.mode), c.mode);
  }
}

// A last row set on the page's foot: a bottom rule 1 pt above the edge and
// baselines 2.5 pt above it. Helvetica's descenders (a fifth of an em, 2.3 pt
// at 11 pt) are painted on the page, but the row's font boxes reach past the
// edge by more than a point; the table still flows and LibreOffice shows every
// word of it on one page. So does a table whose bottom rule lies 0.2 pt above
// the edge, less than the rule's own half width: the renderer draws the
// whole rule below the last row and adds the body's closing line, which the
// table must leave room for. A last row whose baseline lies 1 pt below the
// foot is off the page: that row stays in the positioned boxes that keep it
// where the source has it.
TEST(BodyEndConversion, ALastRowOnThePageFootFlowsUnlessItsBaselineIsPastTheEdge) {
  struct Case {
    const char* name;
    double foot_gap;
    double rise;
    bool flows;
  };
  const Case cases[] = {{"descenders' room past the foot", 1.0, 1.5, true},
                        {"bottom rule 0.2 pt above the foot", 0.2, 2.5, true},
                        {"baseline past the foot", 1.0, -2.0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> pdf = TableAtFootPdf(c.foot_gap, c.rise);
    const std::string name = "row-on-foot-" + std::to_string(&c - cases);
    const std::optional<std::string> xml = nxpdf::test::ConvertAndReadPart(pdf, name);
    ASSERT_TRUE(xml);
    if (!c.flows) {
      EXPECT_GT(nxpdf::test::CountOccurrences(*xml, "<w:txbxContent>"), 0u);
      continue;
    }
    EXPECT_EQ(nxpdf::test::CountOccurrences(*xml, "<w:tbl>"), 1u);
    EXPECT_EQ(nxpdf::test::CountOccurrences(*xml, "<w:txbxContent>"), 0u);
    ExpectOnePageWithEveryCell(pdf, name + "-r", 0);
  }
}

}  // namespace
