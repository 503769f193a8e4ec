// A generated article of two Letter pages in two columns, with a rule over
// each page and a title over both columns on the first, converts in reflow
// mode into a one-column section for the title and a continuous section of
// two columns for the body, every word once and in reading order, each
// page's rule anchored on its own page; lines over both columns lower down
// make a section of one column between two of columns.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/docx_conversion.h"
#include "support/external_tool.h"
#include "support/standard_font_page.h"

namespace {

using nxpdf::test::CountOccurrences;

constexpr double kPageHeight = 792.0;
constexpr double kColumnLefts[] = {72.0, 315.0};

std::string Word(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "k%03dq", n);
  return text;
}

// Page content: a rule at 60 pt from the top across the text width, the
// title on the first page, then three paragraphs of six lines of six words
// (210 pt of 10 pt Courier) in each column.
std::string PageContent(int page, int& next) {
  std::string content = "0.5 w 72 732 m 540 732 l S\n";
  if (page == 0) content += "BT /F1 16 Tf 160 690 Td (A Title Over Both Columns) Tj ET\n";
  char line[160];
  for (const double x : kColumnLefts) {
    double y = page == 0 ? 650.0 : 700.0;
    for (int paragraph = 0; paragraph < 3; ++paragraph) {
      for (int l = 0; l < 6; ++l) {
        std::string text;
        for (int k = 0; k < 6; ++k) text += (k ? " " : "") + Word(next++);
        if (l == 5) text += ".";
        std::snprintf(line, sizeof line, "BT /F1 10 Tf %.0f %.0f Td (%s) Tj ET\n", x, y, text.c_str());
        content += line;
        y -= 12.0;
      }
      y -= 12.0;
    }
  }
  return content;
}

std::vector<std::uint8_t> ArticlePdf(int& words) {
  int next = 0;
  std::vector<std::string> contents;
  for (int p = 0; p < 2; ++p) contents.push_back(PageContent(p, next));
  words = next;
  return nxpdf::test::StandardFontPages("Courier", contents);
}

TEST(ReflowColumnsConversion, TitleOverTwoColumnSectionWithEachPagesRule) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  int words = 0;
  const std::optional<std::string> xml =
      nxpdf::test::ConvertAndReadPart(ArticlePdf(words), "reflow-columns", "word/document.xml", 1);
  ASSERT_TRUE(xml.has_value());
  ASSERT_EQ(words, 2 * 2 * 3 * 6 * 6);

  // Two sections: the title's, of one column, then the body's, continuous,
  // of two columns 18 pt (360 twips) apart less what the text leaves of its
  // column: the right column's lines end at 315 + 210 pt.
  static const std::regex sections("<w:sectPr>.*?</w:sectPr>");
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(xml->begin(), xml->end(), sections); it != std::sregex_iterator(); ++it) {
    found.push_back(it->str());
  }
  ASSERT_EQ(found.size(), 2u) << *xml;
  EXPECT_EQ(found[0].find("w:num="), std::string::npos) << found[0];
  EXPECT_NE(found[1].find("<w:type w:val=\"continuous\"/>"), std::string::npos) << found[1];
  EXPECT_NE(found[1].find("w:num=\"2\""), std::string::npos) << found[1];
  // The title's paragraph ends the first section.
  const std::size_t first = xml->find(found[0]);
  const std::size_t title = xml->find("A Title Over Both Columns");
  EXPECT_GT(title, first);
  EXPECT_LT(title, xml->find("</w:p>", first));

  // Every word once, in reading order: down the first column, then the
  // second, page after page.
  std::string text;
  static const std::regex run_text("<w:t(?: [^>]*)?>([^<]*)</w:t>");
  for (auto it = std::sregex_iterator(xml->begin(), xml->end(), run_text); it != std::sregex_iterator(); ++it) {
    text += (*it)[1].str() + " ";
  }
  std::size_t previous = 0;
  for (int n = 0; n < words; ++n) {
    const std::size_t at = text.find(Word(n));
    ASSERT_EQ(CountOccurrences(text, Word(n)), 1u) << Word(n);
    ASSERT_GT(at, previous) << Word(n) << " out of order";
    previous = at;
  }

  // Each page's rule is drawn once, anchored to its page, and each page's
  // bookmark is written once.
  EXPECT_EQ(CountOccurrences(*xml, "<wp:anchor "), 2u);
  EXPECT_EQ(CountOccurrences(*xml, "relativeFrom=\"page\"><wp:posOffset>914400</wp:posOffset>"), 2u);
  EXPECT_EQ(CountOccurrences(*xml, "w:name=\"nxpdf_page_1\""), 1u);
  EXPECT_EQ(CountOccurrences(*xml, "w:name=\"nxpdf_page_2\""), 1u);
}

// The second page has three lines over both columns between two bands of
// columns: the story's sections go one column (the title), two columns,
// one column (the wide lines), two columns, each after the first
// continuous, and the wide lines come after the columns above them.
std::vector<std::uint8_t> BandedPdf() {
  int next = 0;
  std::string second = PageContent(1, next);
  // Below the columns, whose last baseline stands at 496, and above a
  // second band of one paragraph per column from 420 down.
  second += "BT /F1 10 Tf 72 470 Td (wide000 wide001 wide002 wide003 wide004 wide005 wide006 wide007) Tj ET\n";
  second += "BT /F1 10 Tf 72 458 Td (wide008 wide009 wide010 wide011 wide012 wide013 wide014 wide015) Tj ET\n";
  char line[160];
  for (const double x : kColumnLefts) {
    for (int l = 0; l < 3; ++l) {
      std::snprintf(line, sizeof line, "BT /F1 10 Tf %.0f %d Td (%s) Tj ET\n", x, 420 - 12 * l,
                    x < 100 ? "low000 low001 low002 low003" : "low100 low101 low102 low103");
      second += line;
    }
  }
  return nxpdf::test::StandardFontPages("Courier", {PageContent(0, next), second});
}

TEST(ReflowColumnsConversion, LinesOverTheColumnsAreASectionOfOneColumnBetweenThem) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const std::optional<std::string> xml =
      nxpdf::test::ConvertAndReadPart(BandedPdf(), "reflow-bands", "word/document.xml", 1);
  ASSERT_TRUE(xml.has_value());
  static const std::regex sections("<w:sectPr>.*?</w:sectPr>");
  std::vector<std::string> columns;
  std::vector<std::size_t> ends;
  for (auto it = std::sregex_iterator(xml->begin(), xml->end(), sections); it != std::sregex_iterator(); ++it) {
    const std::string section = it->str();
    columns.push_back(section.find("w:num=\"2\"") != std::string::npos ? "2" : "1");
    ends.push_back(static_cast<std::size_t>(it->position()));
    if (ends.size() > 1) {
      EXPECT_NE(section.find("<w:type w:val=\"continuous\"/>"), std::string::npos) << section;
    }
  }
  EXPECT_EQ(columns, (std::vector<std::string>{"1", "2", "1", "2"})) << *xml;
  ASSERT_EQ(ends.size(), 4u);
  // The wide lines end the third section, after the second's columns;
  // the low band is in the last.
  const std::size_t wide = xml->find("wide000");
  EXPECT_GT(wide, ends[1]);
  EXPECT_LT(wide, ends[2]);
  EXPECT_GT(xml->find(Word(2 * 3 * 6 * 6 * 2 - 1)), ends[0]);
  EXPECT_LT(xml->find(Word(2 * 3 * 6 * 6 * 2 - 1)), wide);
  EXPECT_GT(xml->find("low000"), ends[2]);
  EXPECT_LT(xml->find("low000"), xml->find("low100"));
}

}  // namespace
